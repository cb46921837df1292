/*
 * While an instance lives, collects warning-level and worse Qt log messages into a global list
 * guarded by a mutex, then restores the previous handler.
 */
#include "support/captured_messages.h"

#include <QMutex>

namespace testsupport {

namespace {

QMutex s_mutex;
QStringList s_warnings;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Debug and info lines are dropped, so only warnings and more severe messages are kept.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    QMutexLocker lock(&s_mutex);
    s_warnings << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
}

} // namespace

CapturedMessages::CapturedMessages()
{
    s_warnings.clear();
    m_old = qInstallMessageHandler(capture);
}

CapturedMessages::~CapturedMessages()
{
    qInstallMessageHandler(m_old);
}

QStringList CapturedMessages::warnings() const
{
    QMutexLocker lock(&s_mutex);
    return s_warnings;
}

} // namespace testsupport
