/*
 * Defines the engine's logging category, enabled from info messages upward by default.
 */
#include "engine/engine_log.h"

Q_LOGGING_CATEGORY(lcEngine, "plenvo.engine", QtInfoMsg)
