/*
 * Defines the lcPromoted logging category; its debug lines are off unless enabled.
 */
#include "services/promoted_log.h"

Q_LOGGING_CATEGORY(lcPromoted, "plenvo.services.promoted", QtInfoMsg)
