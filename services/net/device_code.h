#pragma once

#include <QString>

// The computer's device code: its SID text directly followed by "KWZT", or "KWZT" alone when
// the identity cannot be found. Computed anew on every call.
QString DeviceCode();

namespace MyDefine {
// Fills sid with the computer's SID text, or leaves it empty. Always true.
bool machineSidString(QString &sid);
} // namespace MyDefine
