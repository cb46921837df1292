#include "engine/clock.h"

#include "platform/instance.h"

#include <QCoreApplication>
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
    static platform::Instance<Clock> holder([] {
        auto clock = std::make_unique<Clock>();
        // First used on a runner's thread perhaps, it must not belong to a thread that ends.
        if (QCoreApplication *app = QCoreApplication::instance())
            clock->moveToThread(app->thread());
        return clock;
    });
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
