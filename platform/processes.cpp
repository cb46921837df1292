/*
 * Routes every caller to one shared Processes kept in a function-local Instance whose factory
 * makes a ProcProcesses; setProcesses hands a replacement to that same holder.
 */
#include "platform/processes.h"

#include "platform/instance.h"
#include "platform/proc_processes.h"

namespace platform {

namespace {
Instance<Processes> &holder()
{
    static Instance<Processes> instance([] { return std::make_unique<ProcProcesses>(); });
    return instance;
}
} // namespace

Processes &processes()
{
    return holder().get();
}

std::unique_ptr<Processes> setProcesses(std::unique_ptr<Processes> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
