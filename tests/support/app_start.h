#pragma once

#include "app_process.h"

#include <memory>

namespace testsupport {

// Starts Plenvo in the sandbox and answers its start-up disclaimer with "同意", so the global
// hot keys work; null when the main window or the disclaimer did not come.
std::unique_ptr<AppProcess> startAccepted(const AppSandbox &sandbox);

} // namespace testsupport
