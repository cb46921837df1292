#include "platform/logind_power.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPower, "plenvo.platform.power", QtInfoMsg)

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const int kCallTimeoutMs = 25000;

QString methodFor(PowerAction action)
{
    switch (action) {
    case PowerAction::PowerOff: return QStringLiteral("PowerOff");
    case PowerAction::Reboot: return QStringLiteral("Reboot");
    case PowerAction::Hibernate: return QStringLiteral("Hibernate");
    case PowerAction::Suspend: return QStringLiteral("Suspend");
    }
    return QString();
}

// Follows logind's PrepareForSleep(true) before the machine sleeps and (false) after it woke.
class SleepWatcher : public QObject
{
    Q_OBJECT
public:
    bool started = false;
    bool resumed = false;

signals:
    void changed();

public slots:
    void onPrepareForSleep(bool goingDown)
    {
        if (goingDown)
            started = true;
        else if (started)
            resumed = true;
        emit changed();
    }
};

} // namespace

LogindPower::LogindPower(QDBusConnection bus, int sleepStartCapMs)
    : m_bus(std::move(bus))
    , m_sleepStartCapMs(sleepStartCapMs)
{
}

bool LogindPower::perform(PowerAction action)
{
    const QString method = methodFor(action);
    if (action == PowerAction::Hibernate || action == PowerAction::Suspend)
        return sleepAndWaitForResume(method);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
    call << false; // not interactive
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPower) << method << "refused:" << reply.errorName() << reply.errorMessage();
        return false;
    }
    return true;
}

bool LogindPower::sleepAndWaitForResume(const QString &method)
{
    // logind answers the call at once and sleeps afterwards; the next step must wait until
    // the machine is back, so watch the sleep signal from before the call.
    SleepWatcher watcher;
    if (!m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), &watcher,
            SLOT(onPrepareForSleep(bool)))) {
        qCWarning(lcPower) << "cannot watch logind's sleep signal:" << m_bus.lastError().message();
        return false;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
    call << false;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    bool ok = false;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPower) << method << "refused:" << reply.errorName() << reply.errorMessage();
    } else {
        QEventLoop loop;
        QTimer startCap;
        startCap.setSingleShot(true);
        QObject::connect(&startCap, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&watcher, &SleepWatcher::changed, &loop, [&] {
            if (watcher.started)
                startCap.stop();
            if (watcher.resumed)
                loop.quit();
        });
        startCap.start(m_sleepStartCapMs);
        // Also returns when the calling thread is asked to quit (a stopped macro run).
        loop.exec();
        ok = watcher.resumed;
        if (!watcher.started)
            qCWarning(lcPower) << method << "accepted, but the machine did not go to sleep";
    }
    m_bus.disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), &watcher,
        SLOT(onPrepareForSleep(bool)));
    return ok;
}

} // namespace platform

#include "logind_power.moc"
