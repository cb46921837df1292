// The real Plenvo program, started as a user would, watched and driven through the X server:
// one copy per user, a refused start that touches nothing, a killed copy that blocks nobody,
// and the disclaimer's refusal.
#include "platform/lock_file.h"
#include "services/net/qt_requests.h"
#include "support/app_process.h"
#include "support/loopback_server.h"
#include "support/refused_locks.h"
#include "support/small_disk.h"
#include "support/x11_windows.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::X11Window;

namespace {

const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
// The disclaimer (content 400 x 200 in the dialog frame) and the refusal prompt.
const QSize kDisclaimerSize(440, 329);
const QSize kPromptSize(390, 308);
// Buttons, from the frames' layouts: the button bar's right end holds "确定" (here "同意"),
// "取消" ("拒绝") stands 10 px left of it.
const QPoint kAgree(344, 293);
const QPoint kRefuse(242, 293);
const QPoint kCloseButton(898, 22);
// How long a copy may take to show, hide or end a window, or to end: a start under the
// sanitizers on a busy machine takes seconds. Nothing that comes in time waits for it.
constexpr int kWaitMs = 30000;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A started copy whose main window is up and whose disclaimer was agreed to.
bool startAndAgree(AppProcess &app, X11Window *mainWindow = nullptr)
{
    if (!app.start())
        return false;
    const auto window = app.waitForWindow(kTitle);
    const auto disclaimer = app.waitForWindowOfSize(kDisclaimerSize);
    if (!window || !disclaimer)
        return false;
    testsupport::clickInWindow(*disclaimer, kAgree);
    if (!testsupport::waitForViewable(disclaimer->id, false, kWaitMs))
        return false;
    if (mainWindow)
        *mainWindow = *window;
    return true;
}

// A first copy, started and closed to the tray (its window goes from the screen; the settings
// of an installed product close it there): a later start that reaches it brings it back.
bool startToTray(AppProcess &app, X11Window &mainWindow)
{
    if (!startAndAgree(app, &mainWindow))
        return false;
    testsupport::clickInWindow(mainWindow, kCloseButton);
    return testsupport::waitForViewable(mainWindow.id, false, kWaitMs);
}

// How a later start went, watched from outside until it ended (up to kWaitMs).
struct LaterStart
{
    bool ended = false;
    int exitCode = -1;
    bool showedAWindow = false;
    qint64 ms = 0; // from its start to its end
    QByteArray output;
};

LaterStart startAnother(const AppSandbox &sandbox)
{
    LaterStart result;
    AppProcess app(sandbox);
    QElapsedTimer clock;
    clock.start();
    if (!app.start())
        return result;
    while (app.isRunning() && !clock.hasExpired(kWaitMs)) {
        result.showedAWindow |= !app.viewableWindows().isEmpty();
        QTest::qWait(10);
    }
    result.ms = clock.elapsed();
    result.ended = app.waitForExit(1000);
    result.exitCode = app.exitCode();
    result.output = app.output();
    return result;
}

// What went wrong with a later start that should have handed over to the first copy (closed to
// the tray): empty when it ended with 255 showing no window and the first came back.
QString handoverFault(const LaterStart &later, AppProcess &first, const X11Window &firstWindow)
{
    if (!later.ended)
        return QStringLiteral("the later start still runs: ") + QString::fromUtf8(later.output);
    if (later.exitCode != 255 || later.showedAWindow)
        return QStringLiteral("the later start ended with %1%2: ")
                   .arg(later.exitCode)
                   .arg(later.showedAWindow ? QStringLiteral(", after showing a window") : QString())
            + QString::fromUtf8(later.output);
    if (!testsupport::waitForViewable(firstWindow.id, true, kWaitMs))
        return QStringLiteral("the first copy did not come to the front");
    if (!first.isRunning())
        return QStringLiteral("the first copy ended");
    return QString();
}

// A first copy started to the tray, then a later start on the same data.
struct Handover
{
    QString fault; // as handoverFault's, or why the first copy did not get to the tray
    QByteArray firstLog;
    LaterStart second;
};

Handover handOver(const AppSandbox &sandbox)
{
    Handover result;
    testsupport::TrayHost tray;
    AppProcess first(sandbox);
    X11Window window;
    if (!tray.isValid()) {
        result.fault = QStringLiteral("no tray");
    } else if (!startToTray(first, window)) {
        result.fault
            = QStringLiteral("the first copy did not get to the tray: ") + QString::fromUtf8(first.output());
    } else {
        result.second = startAnother(sandbox);
        result.fault = handoverFault(result.second, first, window);
    }
    result.firstLog = first.output();
    return result;
}

// What keeps a data folder's lock from being had (or, for Full, its note from being written).
enum class DataFolder { RefusesLocks, OtherUsersLockFile, NoRoomForAFile, Full, ReadOnly };

// Every start says once which guard it uses.
const QByteArray kGuardLine = "single-copy guard: ";
const QByteArray kDataGuard = "single-copy guard: the lock in the data folder";
const QByteArray kRuntimeGuard = "single-copy guard: the lock in the runtime folder";

// A session without a runtime folder of its own (su, ssh): XDG_RUNTIME_DIR unset, and Qt's
// stand-in in the temporary folder made first by another user ("nobody"). The temporary folder
// is the sandbox's, sticky and open to all as /tmp is; as /tmp is for a user, it may belong to
// someone else (who alone, with the owners of its entries, can remove them). Empty when no other
// user can be played.
QString withoutRuntimeFolder(AppSandbox &sandbox, bool tmpOfAnotherUser)
{
    const QByteArray tmp = QFile::encodeName(sandbox.root()) + "/tmp";
    if (::mkdir(tmp.constData(), 0700) != 0 || ::chmod(tmp.constData(), 01777) != 0)
        return QString();
    const passwd *user = ::getpwuid(::geteuid());
    const QByteArray taken = tmp + "/runtime-" + (user ? user->pw_name : "");
    if (::mkdir(taken.constData(), 0700) != 0 || ::chown(taken.constData(), 65534, 65534) != 0)
        return QString();
    if (tmpOfAnotherUser && ::chown(tmp.constData(), 65534, 65534) != 0)
        return QString();
    sandbox.setEnv(QStringLiteral("TMPDIR"), QFile::decodeName(tmp));
    sandbox.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    return QFile::decodeName(tmp);
}

// The fixed name the guard's files had in a shared folder, for the sandbox's data folder.
QByteArray fixedName(const AppSandbox &sandbox, const QString &folder, const char *suffix)
{
    const QByteArray key = QFile::encodeName(QFileInfo(sandbox.appDataPath()).canonicalFilePath());
    return QFile::encodeName(folder) + "/Plenvo-"
        + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16) + suffix;
}

// Another user's listener at a socket path, open to anyone: counts the starts that reach it.
class ForeignListener
{
public:
    bool listen(const QByteArray &path)
    {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                ++m_received;
                socket->deleteLater();
            }
        });
        return m_server.listen(QFile::decodeName(path)) && ::chmod(path.constData(), 0777) == 0
            && ::chown(path.constData(), 65534, 65534) == 0;
    }
    int received() const { return m_received; }

private:
    QLocalServer m_server;
    int m_received = 0;
};

} // namespace

Q_DECLARE_METATYPE(DataFolder)

class TestAppProcess : public QObject
{
    Q_OBJECT
private slots:
    void secondStartIsTurnedAway_data();
    void secondStartIsTurnedAway();
    void secondStartHandsOverWithoutTheDataFolderLock_data();
    void secondStartHandsOverWithoutTheDataFolderLock();
    void handoverFitsALongRuntimeFolder_data();
    void handoverFitsALongRuntimeFolder();
    void otherUsersListenerGetsNoRequest();
    void copyListeningNowhereNamesNoSocket_data();
    void copyListeningNowhereNamesNoSocket();
    void fifoAtTheLockDoesNotHoldTheWindow_data();
    void fifoAtTheLockDoesNotHoldTheWindow();
    void unreachableCopyIsNeverRunBeside();
    void killedCopyBlocksNobody();
    void simultaneousStartsLeaveOne();
    void refusedDisclaimerEnds_data();
    void refusedDisclaimerEnds();
    void startupReport();
    void firstStartReport_data();
    void firstStartReport();
    void hangingServerDoesNotHoldTheWindow();
    void fileSizeLimitFailsTheSave();
};

// A second start on the same data is turned away whatever its runtime folder: one from another
// session, or from su without one.
void TestAppProcess::secondStartIsTurnedAway_data()
{
    QTest::addColumn<QString>("runtimeOfSecond"); // "": as the first's; "-": none
    QTest::newRow("same runtime folder") << QString();
    QTest::newRow("another runtime folder") << QStringLiteral("run2");
    QTest::newRow("no runtime folder") << QStringLiteral("-");
}

void TestAppProcess::secondStartIsTurnedAway()
{
    QFETCH(QString, runtimeOfSecond);
    AppSandbox sandbox;
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-7-8-9KWZT")));
    testsupport::TrayHost tray;
    QVERIFY(tray.isValid());

    AppProcess first(sandbox);
    X11Window window;
    QVERIFY(startToTray(first, window));
    const QByteArray state = readFile(sandbox.stateFilePath());
    QCOMPARE(state.size(), 564);
    const QDateTime stateTime = QFileInfo(sandbox.stateFilePath()).lastModified();

    if (runtimeOfSecond == QLatin1String("-")) {
        sandbox.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    } else if (!runtimeOfSecond.isEmpty()) {
        const QString other = sandbox.root() + QLatin1Char('/') + runtimeOfSecond;
        QVERIFY(QDir().mkpath(other));
        QVERIFY(QFile::setPermissions(
            other, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        sandbox.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), other);
    }
    const LaterStart second = startAnother(sandbox);
    const QString fault = handoverFault(second, first, window);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Nothing of the first copy was touched.
    QCOMPARE(readFile(sandbox.stateFilePath()), state);
    QCOMPARE(QFileInfo(sandbox.stateFilePath()).lastModified(), stateTime);
}

// Where the data folder's lock cannot be had, the copies of one session still take turns: the
// second start hands over to the first and ends. With the lock file there but no room for its
// note (a full disk), the data folder's lock still guards.
void TestAppProcess::secondStartHandsOverWithoutTheDataFolderLock_data()
{
    QTest::addColumn<DataFolder>("dataFolder");
    QTest::addColumn<QByteArray>("guard"); // empty: either (another user's lock file may be replaced)
    QTest::newRow("refuses locks") << DataFolder::RefusesLocks << kRuntimeGuard;
    QTest::newRow("lock file of another user") << DataFolder::OtherUsersLockFile << QByteArray();
    QTest::newRow("no room for a lock file") << DataFolder::NoRoomForAFile << kRuntimeGuard;
    QTest::newRow("full") << DataFolder::Full << kDataGuard;
    QTest::newRow("read-only") << DataFolder::ReadOnly << kRuntimeGuard;
}

void TestAppProcess::secondStartHandsOverWithoutTheDataFolderLock()
{
    QFETCH(DataFolder, dataFolder);
    QFETCH(QByteArray, guard);
    AppSandbox sandbox;
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-7-8-9KWZT")));
    sandbox.setOrdinaryFileRights(true);
    const QString data = sandbox.appDataPath();
    const QByteArray dataPath = QFile::encodeName(data);
    QVERIFY(QDir().mkpath(data));
    std::unique_ptr<testsupport::SmallDisk> disk;
    // A read-only data folder is opened up again, for the sandbox's removal.
    auto restoreMode = qScopeGuard(
        [&] { QFile::setPermissions(data, QFile::permissions(data) | QFileDevice::WriteOwner); });
    if (dataFolder == DataFolder::RefusesLocks) {
        QProcessEnvironment env = sandbox.environment();
        testsupport::refuseLocksBelow(env, data);
        sandbox.setEnvironment(env);
    } else if (dataFolder == DataFolder::OtherUsersLockFile) {
        // Left by a start with sudo -E, say: owned by root, mode 0600. Here the programs are
        // root without power over file modes and the file belongs to "nobody"; a test run by a
        // user gives its own file no permissions at all.
        const QByteArray lock = dataPath + "/Plenvo.lock";
        const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        if (::geteuid() == 0)
            QCOMPARE(::chown(lock.constData(), 65534, 65534), 0);
        else
            QCOMPARE(::chmod(lock.constData(), 0), 0);
    } else if (dataFolder == DataFolder::NoRoomForAFile || dataFolder == DataFolder::Full) {
        disk = std::make_unique<testsupport::SmallDisk>(data);
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("no small file system can be mounted here: ") + disk->error()));
        QVERIFY(disk->fill(0));
        if (dataFolder == DataFolder::NoRoomForAFile)
            QVERIFY(disk->fillNames());
    } else {
        QCOMPARE(::chmod(dataPath.constData(), 0500), 0);
    }
    const Handover handover = handOver(sandbox);
    QVERIFY2(handover.fault.isEmpty(), qPrintable(handover.fault));

    for (const QByteArray &log : { handover.firstLog, handover.second.output }) {
        QVERIFY2(log.count(kGuardLine) == 1, log.constData());
        if (!guard.isEmpty())
            QVERIFY2(log.contains(guard), log.constData());
    }
}

// The handover's socket is reached however long the runtime folder's path, with either guard.
// A start that could not reach it would retry for 3 s, say that the first copy did not answer
// and show its prompt.
void TestAppProcess::handoverFitsALongRuntimeFolder_data()
{
    QTest::addColumn<bool>("refuseLocks"); // in the data folder: the runtime folder's lock guards
    QTest::newRow("data folder's lock") << false;
    QTest::newRow("runtime folder's lock") << true;
}

void TestAppProcess::handoverFitsALongRuntimeFolder()
{
    QFETCH(bool, refuseLocks);
    AppSandbox sandbox;
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-7-8-9KWZT")));
    const QString prefix = sandbox.root() + QStringLiteral("/run-");
    QVERIFY(prefix.size() < 90);
    const QString runtime = prefix + QString(90 - prefix.size(), QLatin1Char('r'));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(
        runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    sandbox.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The socket's folder goes there then; a copy killed at the end leaves it with the sandbox.
    const QString tmp = sandbox.root() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(tmp));
    sandbox.setEnv(QStringLiteral("TMPDIR"), tmp);
    if (refuseLocks) {
        QProcessEnvironment env = sandbox.environment();
        testsupport::refuseLocksBelow(env, sandbox.appDataPath());
        sandbox.setEnvironment(env);
    }
    const Handover handover = handOver(sandbox);
    qInfo("the second start ended after %lld ms", handover.second.ms);
    QVERIFY2(handover.fault.isEmpty(), qPrintable(handover.fault));
    // Reached at once, not after the retries: how long they took is no measure of that on a
    // busy machine, what the start says is.
    QVERIFY2(!handover.second.output.contains("did not answer"), handover.second.output.constData());
    QVERIFY2(!handover.firstLog.contains("Name error"), handover.firstLog.constData());
    QVERIFY2(
        handover.firstLog.contains(refuseLocks ? kRuntimeGuard : kDataGuard), handover.firstLog.constData());
}

// Without a runtime folder, the socket lives nowhere another user can name beforehand: his
// listener at the name the socket once had in the shared temporary folder gets no request, and
// the second start brings the first copy to the front.
void TestAppProcess::otherUsersListenerGetsNoRequest()
{
    if (::geteuid() != 0)
        QSKIP("playing another user needs root");
    AppSandbox sandbox;
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-7-8-9KWZT")));
    sandbox.setOrdinaryFileRights(true);
    QVERIFY(QDir().mkpath(sandbox.appDataPath()));
    const QString tmp = withoutRuntimeFolder(sandbox, true);
    QVERIFY(!tmp.isEmpty());

    // Another user listens there first, open to anyone.
    ForeignListener other;
    QVERIFY(other.listen(fixedName(sandbox, tmp, ".socket")));

    const Handover handover = handOver(sandbox);
    QVERIFY2(handover.fault.isEmpty(), qPrintable(handover.fault));
    QTest::qWait(100);
    QCOMPARE(other.received(), 0);
    QVERIFY2(handover.firstLog.contains(kDataGuard), handover.firstLog.constData());
}

// A first copy that listens nowhere (no folder for its socket can be made, or listening fails)
// notes no socket: the one an earlier copy noted, in a private folder since gone and made again
// by another user who listens there, gets no request from a later start, which says instead
// that it cannot reach the first copy.
void TestAppProcess::copyListeningNowhereNamesNoSocket_data()
{
    QTest::addColumn<bool>("fullRuntimeFolder"); // false: no runtime folder, no folder takes one
    QTest::addColumn<QByteArray>("firstSays");
    QTest::newRow("no folder for the socket") << false << QByteArray("no folder for the socket");
    QTest::newRow("listening fails") << true << QByteArray("QLocalServer::listen");
}

void TestAppProcess::copyListeningNowhereNamesNoSocket()
{
    QFETCH(bool, fullRuntimeFolder);
    QFETCH(QByteArray, firstSays);
    if (::geteuid() != 0)
        QSKIP("playing another user needs root");
    AppSandbox sandbox;
    sandbox.setOrdinaryFileRights(true);
    const QString data = sandbox.appDataPath();
    QVERIFY(QDir().mkpath(data));
    std::unique_ptr<testsupport::SmallDisk> disk;
    QString tmp;
    if (fullRuntimeFolder) {
        disk = std::make_unique<testsupport::SmallDisk>(sandbox.runtimeDir());
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("no small file system can be mounted here: ") + disk->error()));
        QCOMPARE(::chmod(QFile::encodeName(sandbox.runtimeDir()).constData(), 0700), 0);
        QVERIFY(disk->fill(0) && disk->fillNames());
        tmp = sandbox.root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(tmp));
    } else {
        // The temporary folder is another user's and not open to us; /tmp is read-only.
        tmp = withoutRuntimeFolder(sandbox, true);
        QVERIFY(!tmp.isEmpty());
        QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 0755), 0);
        sandbox.setReadOnlyForPrograms(QStringLiteral("/tmp"));
    }

    // The other user's listener, where an earlier copy's socket was, open to anyone.
    const QByteArray folder = QFile::encodeName(tmp) + "/plenvo-q7Zk2x";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
    const QByteArray taken = fixedName(sandbox, QFile::decodeName(folder), ".socket");
    ForeignListener other;
    QVERIFY(other.listen(taken));
    const QString lockPath = data + QStringLiteral("/Plenvo.lock");
    {
        platform::LockFile earlier(lockPath);
        QCOMPARE(earlier.lock(0), platform::LockFile::Result::Locked);
        QVERIFY(earlier.writeNote(taken + '\n'));
    }

    AppProcess first(sandbox);
    QVERIFY2(startAndAgree(first), first.output().constData());
    QVERIFY2(first.output().contains(firstSays), first.output().constData());
    AppProcess second(sandbox);
    QVERIFY(second.start());
    const auto prompt = second.waitForWindowOfSize(kPromptSize);
    QCOMPARE(other.received(), 0);
    QVERIFY2(prompt, second.output().constData());
    QCOMPARE(platform::LockFile::readNote(lockPath), QByteArray());
    testsupport::clickInWindow(*prompt, QPoint(314, 258));
    QVERIFY(second.waitForExit(kWaitMs));
    QCOMPARE(second.exitCode(), 255);
    QVERIFY(first.isRunning());
}

// A FIFO at the name of the lock that stands in for a read-only data folder's, in the temporary
// folder of a session without a runtime folder, never holds the start up. In a folder of another
// user it cannot be replaced and the copy runs without a guard; in one of ours it is replaced by
// a lock file that guards.
void TestAppProcess::fifoAtTheLockDoesNotHoldTheWindow_data()
{
    QTest::addColumn<bool>("tmpOfAnotherUser");
    QTest::addColumn<uint>("fifoOwner");
    QTest::addColumn<uint>("fifoMode");
    QTest::newRow("another user's, his folder") << true << 65534u << 0644u;
    QTest::newRow("another user's, our folder") << false << 65534u << 0644u;
    QTest::newRow("ours, read-only") << false << 0u << 0400u;
}

void TestAppProcess::fifoAtTheLockDoesNotHoldTheWindow()
{
    QFETCH(bool, tmpOfAnotherUser);
    QFETCH(uint, fifoOwner);
    QFETCH(uint, fifoMode);
    if (::geteuid() != 0)
        QSKIP("playing another user needs root");
    AppSandbox sandbox;
    sandbox.setOrdinaryFileRights(true);
    const QString data = sandbox.appDataPath();
    QVERIFY(QDir().mkpath(data));
    const QString tmp = withoutRuntimeFolder(sandbox, tmpOfAnotherUser);
    QVERIFY(!tmp.isEmpty());
    auto restoreMode = qScopeGuard(
        [&] { QFile::setPermissions(data, QFile::permissions(data) | QFileDevice::WriteOwner); });
    QCOMPARE(::chmod(QFile::encodeName(data).constData(), 0500), 0);

    const QByteArray fifo = fixedName(sandbox, tmp, ".lock");
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(::chmod(fifo.constData(), mode_t(fifoMode)), 0);
    QCOMPARE(::chown(fifo.constData(), uid_t(fifoOwner), gid_t(fifoOwner)), 0);

    AppProcess app(sandbox);
    QVERIFY(app.start());
    QVERIFY2(app.waitForWindow(kTitle), app.output().constData());
    QVERIFY(app.isRunning());
    struct stat st;
    QCOMPARE(::lstat(fifo.constData(), &st), 0);
    if (tmpOfAnotherUser) {
        QVERIFY(S_ISFIFO(st.st_mode));
        QVERIFY2(app.output().contains("no single-copy guard"), app.output().constData());
    } else {
        QVERIFY(S_ISREG(st.st_mode));
        QVERIFY2(app.output().contains(kRuntimeGuard), app.output().constData());
    }
}

// A copy runs on the same data but cannot be reached (from another machine sharing the home
// folder, say): a second start says so and ends, never running beside it.
void TestAppProcess::unreachableCopyIsNeverRunBeside()
{
    AppSandbox sandbox;
    QVERIFY(QDir().mkpath(sandbox.appDataPath()));
    platform::LockFile held(sandbox.appDataPath() + QStringLiteral("/Plenvo.lock"));
    QCOMPARE(held.lock(0), platform::LockFile::Result::Locked);
    QVERIFY(held.writeNote(QFile::encodeName(sandbox.root()) + "/nobody-listens.socket\n"));

    AppProcess second(sandbox);
    QVERIFY(second.start());
    const auto prompt = second.waitForWindowOfSize(kPromptSize);
    QVERIFY2(prompt, second.output().constData());
    QVERIFY(second.viewableWindows().size() == 1); // no main window beside it
    testsupport::clickInWindow(*prompt, QPoint(314, 258));
    QVERIFY(second.waitForExit(kWaitMs));
    QCOMPARE(second.exitCode(), 255);
    QVERIFY(!QFileInfo::exists(sandbox.stateFilePath()));
}

void TestAppProcess::killedCopyBlocksNobody()
{
    AppSandbox sandbox;
    AppProcess first(sandbox);
    QVERIFY(first.start());
    QVERIFY(first.waitForWindow(kTitle));
    first.kill();
    QVERIFY(first.crashed());

    AppProcess next(sandbox);
    QVERIFY(next.start());
    QVERIFY2(next.waitForWindow(kTitle), next.output().constData());
    QVERIFY(next.isRunning());

    // And it is the first copy now: another start is turned away.
    AppProcess third(sandbox);
    QVERIFY(third.start());
    QVERIFY(third.waitForExit(kWaitMs));
    QCOMPARE(third.exitCode(), 255);
}

void TestAppProcess::simultaneousStartsLeaveOne()
{
    AppSandbox sandbox;
    std::vector<std::unique_ptr<AppProcess>> copies;
    for (int i = 0; i < 4; ++i)
        copies.push_back(std::make_unique<AppProcess>(sandbox));
    for (auto &copy : copies)
        QVERIFY(copy->start());

    QElapsedTimer clock;
    clock.start();
    auto running = [&] {
        return std::count_if(copies.begin(), copies.end(), [](const auto &c) { return c->isRunning(); });
    };
    while (running() > 1 && !clock.hasExpired(2 * kWaitMs))
        QTest::qWait(20);
    QCOMPARE(running(), 1L);
    for (auto &copy : copies) {
        if (copy->isRunning())
            QVERIFY(copy->waitForWindow(kTitle));
        else
            QCOMPARE(copy->exitCode(), 255);
    }
}

void TestAppProcess::refusedDisclaimerEnds_data()
{
    QTest::addColumn<bool>("leave");
    QTest::addColumn<int>("exitCode"); // -1: still running
    QTest::newRow("继续退出") << true << 1;
    QTest::newRow("取消并同意使用") << false << -1;
}

void TestAppProcess::refusedDisclaimerEnds()
{
    QFETCH(bool, leave);
    QFETCH(int, exitCode);
    AppSandbox sandbox;
    AppProcess app(sandbox);
    QVERIFY(app.start());
    QVERIFY(app.waitForWindow(kTitle));
    const auto disclaimer = app.waitForWindowOfSize(kDisclaimerSize);
    QVERIFY(disclaimer);
    testsupport::clickInWindow(*disclaimer, kRefuse);
    const auto prompt = app.waitForWindowOfSize(kPromptSize);
    QVERIFY(prompt);
    // "继续退出" is the prompt's right button; "取消并同意使用", twice as wide, stands left of it.
    testsupport::clickInWindow(*prompt, leave ? QPoint(314, 258) : QPoint(170, 258));
    if (exitCode >= 0) {
        QVERIFY(app.waitForExit(kWaitMs));
        QCOMPARE(app.exitCode(), exitCode);
    } else {
        QVERIFY(testsupport::waitForViewable(prompt->id, false, kWaitMs));
        QVERIFY(testsupport::waitForViewable(disclaimer->id, false, kWaitMs));
        QTest::qWait(300);
        QVERIFY(app.isRunning());
    }
}

void TestAppProcess::startupReport()
{
    testsupport::LoopbackServer server;
    QVERIFY(server.isListening());
    AppSandbox sandbox;
    sandbox.setServerBase(server.baseUrl());
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-4-5-6KWZT"), QStringLiteral("2.3.4")));
    AppProcess app(sandbox);
    QVERIFY(startAndAgree(app));
    const QByteArray bootPath = "/index.php/api/Index/bootRecord";
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsTo(bootPath).isEmpty(), kWaitMs);
    QTest::qWait(500); // a second report would go out meanwhile
    const QList<testsupport::LoggedRequest> boot = server.requestsTo(bootPath);
    QCOMPARE(boot.size(), 1);
    QCOMPARE(boot[0].method, QByteArray("POST"));
    QCOMPARE(boot[0].header("Content-Type"), QByteArray("application/json"));
    // Qt's indented JSON, keys in order.
    QCOMPARE(boot[0].body,
        QByteArray("{\n    \"deviceAppVersion\": \"2.3.4\",\n    \"deviceCode\": \"S-1-5-21-4-5-6KWZT\",\n"
                   "    \"sid\": 7,\n    \"xfToken\": 0\n}\n"));
}

void TestAppProcess::firstStartReport_data()
{
    QTest::addColumn<int>("stateFileSize"); // -1: none
    QTest::addColumn<int>("reports");
    QTest::newRow("no state file") << -1 << 1;
    QTest::newRow("600 bytes") << 600 << 1;
    QTest::newRow("valid") << 564 << 0;
}

void TestAppProcess::firstStartReport()
{
    QFETCH(int, stateFileSize);
    QFETCH(int, reports);
    testsupport::LoopbackServer server;
    AppSandbox sandbox;
    sandbox.setServerBase(server.baseUrl());
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-4-5-6KWZT")));
    if (stateFileSize >= 0) {
        QDir().mkpath(sandbox.appDataPath());
        QFile file(sandbox.stateFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(stateFileSize, '\0'));
    }
    AppProcess app(sandbox);
    QVERIFY(startAndAgree(app));
    // The start-up report goes first on the same worker; the first-start report follows it.
    const QByteArray beginPath = "/index.php/api/index/begin";
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsTo("/index.php/api/Index/bootRecord").isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo(beginPath).size() >= reports, kWaitMs);
    QTest::qWait(1000); // one that should not come, or a second, would go out meanwhile
    const auto begin = server.requestsTo(beginPath);
    QCOMPARE(begin.size(), reports);
    if (reports)
        QVERIFY(begin[0].body.contains("\"device_code\": \"S-1-5-21-4-5-6KWZT\""));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(sandbox.stateFilePath()).size(), 564, kWaitMs);
}

void TestAppProcess::hangingServerDoesNotHoldTheWindow()
{
    testsupport::LoopbackServer server;
    QElapsedTimer serverClock; // started with the server's own clock, give or take
    serverClock.start();
    for (const char *path :
        { "/index.php/api/Index/bootRecord", "/index.php/api/index/begin", "/index.php/api/index/renew" })
        server.script(path, testsupport::ScriptedReply::hanging());
    AppSandbox sandbox;
    sandbox.setServerBase(server.baseUrl());
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-4-5-6KWZT")));
    AppProcess app(sandbox);
    QVERIFY(app.start());
    QVERIFY(app.waitForWindow(kTitle));
    const qint64 windowSeenMs = serverClock.elapsed();
    QVERIFY(server.waitForRequests(1, kWaitMs));
    const qint64 reportSentMs = server.requests().first().receivedMs;
    // The report is sent while the window is being built. Had the start waited for its answer
    // (up to its time-out), the window could not be on the screen within half that time of it;
    // a start under the sanitizers on a busy machine may take a second or more from there.
    qInfo("report at %lld ms, window at %lld ms", reportSentMs, windowSeenMs);
    QVERIFY2(windowSeenMs < reportSentMs + MyDefine::kPlainRequestTimeoutSeconds * 1000 / 2,
        qPrintable(QStringLiteral("report at %1 ms, window at %2 ms").arg(reportSentMs).arg(windowSeenMs)));
}

// Under a file size limit smaller than the state file, with SIGXFSZ at its default action, the
// program is not ended by the signal: the save fails and says why, and the program runs on until
// it is asked to end.
void TestAppProcess::fileSizeLimitFailsTheSave()
{
    AppSandbox sandbox;
    QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-7-8-9KWZT")));
    AppProcess app(sandbox);
    app.setFileSizeLimit(512); // the state file has 564 bytes
    QVERIFY(startAndAgree(app));
    const QByteArray tooLarge = std::strerror(EFBIG);
    QTRY_VERIFY2_WITH_TIMEOUT(
        app.output().contains("无法打开文件以进行写入") && app.output().contains(tooLarge),
        app.output().constData(), kWaitMs);
    QVERIFY(app.isRunning());
    QVERIFY(!QFileInfo::exists(sandbox.stateFilePath()));
    app.terminate();
    QVERIFY(app.waitForExit(kWaitMs));
    QVERIFY2(!app.crashed(), app.output().constData());
    QCOMPARE(app.exitCode(), 0);
}

QTEST_MAIN(TestAppProcess)
#include "test_app_process_x11.moc"
