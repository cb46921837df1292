#pragma once

#include <QLoggingCategory>

// Diagnostics of the macro editor.
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
