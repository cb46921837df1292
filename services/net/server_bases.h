#pragma once

#include <QByteArray>

namespace net {

enum class Server { Account, Promotion, Statistics, Website, Service };

// Scheme and host of a server, no trailing slash: the PLENVO_<NAME>_URL environment variable
// when it is set and not empty, else the address the build was configured with.
QByteArray serverBase(Server server);

} // namespace net
