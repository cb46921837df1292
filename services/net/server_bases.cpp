/*
 * Maps each server to its environment variable and its build-time address, and returns the chosen
 * base with trailing slashes removed.
 */
#include "server_bases.h"

#include <QtGlobal>

namespace net {

namespace {

struct BaseEntry
{
    const char *variable;
    const char *builtIn;
};

BaseEntry entry(Server server)
{
    switch (server) {
    case Server::Account: return { "PLENVO_ACCOUNT_URL", PLENVO_ACCOUNT_URL };
    case Server::Promotion: return { "PLENVO_PROMOTION_URL", PLENVO_PROMOTION_URL };
    case Server::Statistics: return { "PLENVO_STATISTICS_URL", PLENVO_STATISTICS_URL };
    case Server::Website: return { "PLENVO_WEBSITE_URL", PLENVO_WEBSITE_URL };
    case Server::Service: return { "PLENVO_SERVICE_URL", PLENVO_SERVICE_URL };
    }
    // Reached only for a value outside the enum; both strings are then empty, so the base is
    // empty.
    return { "", "" };
}

} // namespace

QByteArray serverBase(Server server)
{
    const BaseEntry e = entry(server);
    QByteArray base = qgetenv(e.variable);
    if (base.isEmpty())
        base = e.builtIn;
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

} // namespace net
