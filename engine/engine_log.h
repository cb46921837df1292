#pragma once

#include <QLoggingCategory>

// Diagnostics of the macro engine. Debug lines are off unless asked for with
// QT_LOGGING_RULES="plenvo.engine.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
