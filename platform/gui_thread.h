#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

inline bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs f on the GUI thread and returns its result; for Qt classes that only work there. On the
// GUI thread f runs at once. From another thread the call waits for the GUI thread, but gives
// up as soon as the calling thread is asked to stop (QThread::requestInterruption) while f has
// not begun: the GUI thread may itself be waiting for this thread to stop, and waiting on both
// sides would freeze the program. A call given up never runs f later. Nothing (nullopt) when
// given up or when there is no GUI application.
template <class F> auto callOnGui(F f) -> std::optional<decltype(f())>
{
    using R = decltype(f());
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    if (onGuiThread())
        return f();
    QThread *self = QThread::currentThread();
    if (self->isInterruptionRequested())
        return std::nullopt;

    struct Call
    {
        std::mutex mutex;
        std::condition_variable done;
        enum { Waiting, Running, Finished, Abandoned } state = Waiting;
        std::optional<R> result;
    };
    auto call = std::make_shared<Call>();
    // f is taken by reference: it is only touched while this thread still waits for it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, &f] {
            {
                std::lock_guard<std::mutex> lock(call->mutex);
                if (call->state == Call::Abandoned)
                    return;
                call->state = Call::Running;
            }
            std::optional<R> result = f();
            std::lock_guard<std::mutex> lock(call->mutex);
            call->result = std::move(result);
            call->state = Call::Finished;
            call->done.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(call->mutex);
    while (call->state != Call::Finished) {
        if (call->state == Call::Waiting && self->isInterruptionRequested()) {
            call->state = Call::Abandoned;
            return std::nullopt;
        }
        // A stop request does not wake this wait: look again in short slices.
        call->done.wait_for(lock, std::chrono::milliseconds(2));
    }
    return std::move(call->result);
}

// callOnGui with a default value (R()) for a call given up or without a GUI application.
template <class F> auto runOnGui(F f) -> decltype(f())
{
    using R = decltype(f());
    std::optional<R> result = callOnGui(std::move(f));
    return result ? std::move(*result) : R();
}

// Runs f on the GUI thread without waiting for it: at once there, otherwise when the GUI
// thread next serves its events. For work that must still happen after a stop (giving the
// user's clipboard back) from a thread that must not wait. Dropped without a GUI application.
template <class F> void postToGui(F f)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (onGuiThread())
        f();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

} // namespace platform
