#include "refused_locks.h"

#include "helper_programs.h"

namespace testsupport {

void refuseLocksBelow(QProcessEnvironment &env, const QString &folder, int error)
{
    const QString preload = helperProgram(QStringLiteral("refuse_locks_preload.so"));
    const QString earlier = env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"), earlier.isEmpty() ? preload : preload + ':' + earlier);
    env.insert(QStringLiteral("PLENVO_REFUSE_LOCKS_BELOW"), folder);
    env.insert(QStringLiteral("PLENVO_REFUSE_LOCKS_ERRNO"), QString::number(error));
    // The sanitizers' runtime wants to be loaded first; the preload is plain C and needs none.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        (asan.isEmpty() ? QString() : asan + ':') + QStringLiteral("verify_asan_link_order=0"));
}

} // namespace testsupport
