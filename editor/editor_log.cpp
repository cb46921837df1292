/*
 * Defines the macro editor's logging category, with info messages and above on by default.
 */
#include "editor/editor_log.h"

Q_LOGGING_CATEGORY(lcEditor, "plenvo.editor", QtInfoMsg)
