#pragma once

#include <QLoggingCategory>

// Diagnostics of the main program's shell: start, single instance, state file, main window.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
