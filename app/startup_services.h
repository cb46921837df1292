#pragma once

#include <QString>

class Plenvo;
class QWidget;

// What the start of the main program needs from the installation and the servers. Requests go
// out through the request layer's worker: start-up never waits on the network.
namespace startup {

// "deviceCode" under the product key; empty when the product is not installed.
QString deviceCode();
// "DisplayVersion" under the uninstall entry; empty when missing.
QString displayVersion();

// The start-up report to the statistics server; its answer is dropped.
void sendBootReport();
// The first-start report to the promotion server; its answer is dropped.
void sendFirstStartReport();
// The update check; the promotion server's answer reaches the new-version dialog when it comes,
// or once the window's disclaimer was agreed to.
void checkForUpdate(Plenvo *window);

} // namespace startup
