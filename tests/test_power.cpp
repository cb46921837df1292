// Power requests reach logind as they should. A private D-Bus daemon carries them to a
// stand-in for logind in this process; the machine itself is never touched.
#include "platform/fake_power.h"
#include "platform/logind_power.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

using platform::LogindPower;
using platform::PowerAction;

namespace {

// Answers like logind's Manager: records each call; a sleep emits PrepareForSleep(true) and,
// sleepMs later, PrepareForSleep(false).
class StandInLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Name of each method called, in call order; a refused call is recorded too, because note
    // appends before it checks refuse.
    QStringList calls;
    // The flag each call carried, index for index with calls.
    QList<bool> interactive;
    // When set, each call is answered with an AccessDenied error, and a sleep then emits no
    // signals.
    bool refuse = false;
    // When set, a sleep call is recorded and answered normally but PrepareForSleep is never
    // emitted.
    bool neverSleeps = false;
    // Delay in ms between PrepareForSleep(true) and PrepareForSleep(false); init does not reset
    // it.
    int sleepMs = 150;
    QElapsedTimer clock;
    // Clock time at which PrepareForSleep(false) went out; -1 until a sleep completes, and init
    // sets it back to -1.
    qint64 resumedAt = -1;

public slots:
    void PowerOff(bool i) { note("PowerOff", i); }
    void Reboot(bool i) { note("Reboot", i); }
    void Hibernate(bool i) { sleep("Hibernate", i); }
    void Suspend(bool i) { sleep("Suspend", i); }

signals:
    void PrepareForSleep(bool start);

private:
    // Called from a slot during a D-Bus call, so sendErrorReply goes to that caller; it returns
    // whether the call was accepted.
    bool note(const QString &call, bool i)
    {
        calls << call;
        interactive << i;
        if (refuse)
            sendErrorReply(QDBusError::AccessDenied, "Interactive authentication required.");
        return !refuse;
    }
    void sleep(const QString &call, bool i)
    {
        if (!note(call, i) || neverSleeps)
            return;
        // A zero timer fires on a later turn of this thread's event loop, after the slot has
        // returned and its reply is queued.
        QTimer::singleShot(0, this, [this] { emit PrepareForSleep(true); });
        QTimer::singleShot(sleepMs, this, [this] {
            // Set before the signal is emitted, so a perform that returns only after seeing it has
            // an elapsed time at or above this value.
            resumedAt = clock.elapsed();
            emit PrepareForSleep(false);
        });
    }
};

} // namespace

class TestPower : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void powerOffAndReboot_data();
    void powerOffAndReboot();
    void refusedRequestFails();
    void sleepReturnsAfterResume_data();
    void sleepReturnsAfterResume();
    void sleepThatNeverBeginsFails();
    void fakeRecords();

private:
    // Runs perform on a thread of its own (as the macro runner does) while this thread
    // serves the stand-in.
    bool performAside(LogindPower &power, PowerAction action, qint64 *returnedAt = nullptr);

    QProcess m_daemon;
    QString m_address;
    StandInLogind m_logind;
};

void TestPower::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // --print-address=1 writes the bus address to stdout, which is read below; --nofork keeps the
    // daemon as this child, so terminate stops it.
    m_daemon.start(daemon, { "--session", "--nofork", "--nopidfile", "--print-address=1" });
    QVERIFY(m_daemon.waitForStarted());
    // Polls while processing events until the daemon has printed a full line.
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();

    QDBusConnection server = QDBusConnection::connectToBus(m_address, "standin-logind");
    QVERIFY2(server.isConnected(), qPrintable(server.lastError().message()));
    QVERIFY(server.registerObject("/org/freedesktop/login1", &m_logind,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(server.registerService("org.freedesktop.login1"));
    m_logind.clock.start();
}

void TestPower::cleanupTestCase()
{
    // Both named connections are dropped before the daemon is stopped.
    QDBusConnection::disconnectFromBus("standin-logind");
    QDBusConnection::disconnectFromBus("client");
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

void TestPower::init()
{
    m_logind.calls.clear();
    m_logind.interactive.clear();
    m_logind.refuse = false;
    m_logind.neverSleeps = false;
    m_logind.resumedAt = -1;
}

bool TestPower::performAside(LogindPower &power, PowerAction action, qint64 *returnedAt)
{
    bool result = false;
    qint64 at = -1;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        result = power.perform(action);
        at = m_logind.clock.elapsed();
    }));
    thread->start();
    // Gives perform up to 10 s. wait() then blocks until the thread has ended, so result and at
    // are never written after this frame returns.
    if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 10000)) {
        thread->quit();
        thread->wait();
        return false;
    }
    // at is taken in the worker right after perform returns, before the thread finishes.
    if (returnedAt)
        *returnedAt = at;
    return result;
}

void TestPower::powerOffAndReboot_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("call");
    QTest::newRow("power off") << int(PowerAction::PowerOff) << "PowerOff";
    QTest::newRow("reboot") << int(PowerAction::Reboot) << "Reboot";
}

void TestPower::powerOffAndReboot()
{
    QFETCH(int, action);
    QFETCH(QString, call);
    // Qt hands back the existing connection when the name "client" is already connected;
    // cleanupTestCase closes it.
    LogindPower power(QDBusConnection::connectToBus(m_address, "client"));
    QVERIFY(performAside(power, PowerAction(action)));
    QCOMPARE(m_logind.calls, QStringList { call });
    // Unattended: never asks for a password.
    QCOMPARE(m_logind.interactive, QList<bool> { false });
}

void TestPower::refusedRequestFails()
{
    // Both calls must fail, yet both still appear in calls, because refusal happens after
    // recording.
    m_logind.refuse = true;
    LogindPower power(QDBusConnection::connectToBus(m_address, "client"));
    QVERIFY(!performAside(power, PowerAction::PowerOff));
    QVERIFY(!performAside(power, PowerAction::Suspend));
    QCOMPARE(m_logind.calls, QStringList({ "PowerOff", "Suspend" }));
}

void TestPower::sleepReturnsAfterResume_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("call");
    QTest::newRow("suspend") << int(PowerAction::Suspend) << "Suspend";
    QTest::newRow("hibernate") << int(PowerAction::Hibernate) << "Hibernate";
}

void TestPower::sleepReturnsAfterResume()
{
    QFETCH(int, action);
    QFETCH(QString, call);
    LogindPower power(QDBusConnection::connectToBus(m_address, "client"));
    qint64 returnedAt = -1;
    QVERIFY(performAside(power, PowerAction(action), &returnedAt));
    QCOMPARE(m_logind.calls, QStringList { call });
    QVERIFY(m_logind.resumedAt >= 0);
    // With sleepMs 150, resumedAt is about 150 ms after the call. perform must not return until
    // after that.
    QVERIFY2(returnedAt >= m_logind.resumedAt, "returned before the machine woke up");
}

void TestPower::sleepThatNeverBeginsFails()
{
    // The call succeeds but no PrepareForSleep ever comes, so perform must report failure.
    m_logind.neverSleeps = true;
    LogindPower power(QDBusConnection::connectToBus(m_address, "client"), 300);
    QVERIFY(!performAside(power, PowerAction::Suspend));
    QCOMPARE(m_logind.calls, QStringList { "Suspend" });
}

void TestPower::fakeRecords()
{
    platform::FakePower fake;
    QVERIFY(fake.perform(PowerAction::Reboot));
    // The Suspend after this returns false yet is still recorded, as the comparison below shows.
    fake.setResult(false);
    QVERIFY(!fake.perform(PowerAction::Suspend));
    QCOMPARE(fake.actions(), QList<PowerAction>({ PowerAction::Reboot, PowerAction::Suspend }));
}

QTEST_GUILESS_MAIN(TestPower)
#include "test_power.moc"
