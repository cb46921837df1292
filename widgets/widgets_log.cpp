/*
 * Declares the lcWidgets category, logging from info level up.
 */
#include "widgets/widgets_log.h"

Q_LOGGING_CATEGORY(lcWidgets, "plenvo.widgets", QtInfoMsg)
