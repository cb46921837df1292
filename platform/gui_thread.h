#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

namespace platform {

inline bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs f on the GUI thread and returns its result (calls from other threads wait for it);
// a default value when there is no GUI application. For Qt classes that only work there.
template <class F> auto runOnGui(F f) -> decltype(f())
{
    using R = decltype(f());
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return R();
    if (onGuiThread())
        return f();
    R result {};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace platform
