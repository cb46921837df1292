#include "engine/clock.h"

#include "platform/instance.h"

#include <QElapsedTimer>

namespace engine {

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 Clock::monotonicMs() const
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

namespace {

platform::Instance<Clock> &instance()
{
    static platform::Instance<Clock> holder([] { return std::make_unique<Clock>(); });
    return holder;
}

} // namespace

Clock &clock()
{
    return instance().get();
}

std::unique_ptr<Clock> setClock(std::unique_ptr<Clock> replacement)
{
    return instance().replace(std::move(replacement));
}

} // namespace engine
