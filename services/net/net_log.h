#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNet)
// The transfer trace of the account server's requests (request and reply headers, redacted).
Q_DECLARE_LOGGING_CATEGORY(lcNetTrace)
