/*
 * Defines the macro page's logging category, enabled from info level up.
 */
#include "editor/macro_page_log.h"

Q_LOGGING_CATEGORY(lcMacroPage, "plenvo.macropage", QtInfoMsg)
