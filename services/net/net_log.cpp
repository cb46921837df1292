/*
 * Defines both network logging categories; their debug lines stay off unless the logging rules
 * enable them.
 */
#include "net_log.h"

Q_LOGGING_CATEGORY(lcNet, "plenvo.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNetTrace, "plenvo.net.trace", QtInfoMsg)
