// Starting and closing real processes through the /proc backend.
#include "platform/proc_processes.h"
#include "support/helper_programs.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using platform::ProcessEntry;
using platform::ProcProcesses;
using testsupport::readReport;
using testsupport::uniqueHelperCopy;

namespace {

// Matches names with case-sensitive equality and keeps the order in which list() yields entries.
QList<qint64> pidsNamed(platform::Processes &procs, const QString &name)
{
    QList<qint64> out;
    for (const ProcessEntry &e : procs.list())
        if (e.name == name)
            out.append(e.pid);
    return out;
}

bool alive(qint64 pid)
{
    // Signal 0 only probes: this is false for a gone pid and also when signalling is not
    // permitted.
    return kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithArguments();
    void startFailsForMissingProgram();
    void listsByExactName();
    void terminateEndsOurProcess();
    void terminateKillsWhatIgnoresTerm();
    void neverTouchesAnotherUsersProcess();

private:
    QString startSleeper(const QString &copy, const QStringList &extra = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    // Every pid startSleeper launched, recorded even when its report never came, so cleanup can
    // kill it.
    QList<qint64> m_started;
};

void TestProcesses::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProcesses::cleanup()
{
    // SIGKILL goes to each recorded pid; a pid that already ended just makes kill fail, which is
    // ignored.
    for (qint64 pid : m_started)
        kill(pid_t(pid), SIGKILL);
    m_started.clear();
}

// The report path goes first and the extra arguments follow it. An empty result means either start
// failed or no report appeared within 5 s.
QString TestProcesses::startSleeper(const QString &copy, const QStringList &extra)
{
    // A static counter, so each report file gets a distinct name within the test's folder.
    static int n = 0;
    const QString report = m_dir->filePath(QStringLiteral("report%1").arg(++n));
    qint64 pid = 0;
    if (!ProcProcesses().start(copy, QStringList { report } + extra, &pid))
        return QString();
    m_started.append(pid);
    if (!QTest::qWaitFor([&] { return !readReport(report).isEmpty(); }, 5000))
        return QString();
    return report;
}

void TestProcesses::startsWithArguments()
{
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "args");
    QVERIFY(!copy.isEmpty());
    // Spaces, non-ASCII text, an option-like word and an empty string must each arrive as one
    // unchanged argument.
    const QStringList args { "one", "two words", "中文参数", "--ignored-option", "" };
    const QString report = startSleeper(copy, args);
    QVERIFY(!report.isEmpty());
    const QStringList lines = readReport(report);
    QCOMPARE(lines.mid(1), args);
    QVERIFY(alive(lines[0].toLongLong()));
    QCOMPARE(m_started.last(), lines[0].toLongLong());
}

void TestProcesses::startFailsForMissingProgram()
{
    ProcProcesses procs;
    // A nonzero start value shows that a failed start resets the pid to 0.
    qint64 pid = 42;
    QVERIFY(!procs.start(m_dir->filePath("no-such-program"), {}, &pid));
    QCOMPARE(pid, qint64(0));
    QVERIFY(!procs.start(QString(), {}));
}

void TestProcesses::listsByExactName()
{
    // Mixed case in the name lets the lowercase lookup below prove that the match is exact.
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "List");
    QVERIFY(!startSleeper(copy).isEmpty());
    QVERIFY(!startSleeper(copy).isEmpty());
    ProcProcesses procs;
    const QString name = QFileInfo(copy).fileName();
    QCOMPARE(pidsNamed(procs, name), m_started);
    QVERIFY(pidsNamed(procs, name.toLower()).isEmpty());
    // Our own process is listed under its program's name.
    QVERIFY(pidsNamed(procs, QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                .contains(QCoreApplication::applicationPid()));
}

void TestProcesses::terminateEndsOurProcess()
{
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "term");
    QVERIFY(!startSleeper(copy).isEmpty());
    const qint64 pid = m_started.last();
    // A long grace: waiting it out would cost 10 s, far from any scheduling delay.
    ProcProcesses procs(10000);
    QElapsedTimer t;
    t.start();
    QVERIFY(procs.terminate(pid));
    // Well under the 10 s grace, so SIGTERM alone ended the sleeper.
    QVERIFY2(t.elapsed() < 5000, "SIGTERM should suffice without waiting out the grace");
    QTRY_VERIFY(!alive(pid));
    QVERIFY(!procs.terminate(pid)); // gone
    // 0 and -1 must be rejected: kill() with those pids would signal the process group, or every
    // process the caller may signal.
    QVERIFY(!procs.terminate(0));
    QVERIFY(!procs.terminate(-1));
}

void TestProcesses::terminateKillsWhatIgnoresTerm()
{
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "stubborn");
    QVERIFY(!startSleeper(copy, { "--ignore-term" }).isEmpty());
    const qint64 pid = m_started.last();
    // With a 200 ms grace, the sleeper that ignores SIGTERM must still end and terminate must
    // succeed.
    ProcProcesses procs(200);
    QVERIFY(procs.terminate(pid));
    QTRY_VERIFY(!alive(pid));
}

void TestProcesses::neverTouchesAnotherUsersProcess()
{
    if (getuid() != 0)
        QSKIP("needs root to start a process as another user");
    const QString shared = testsupport::shareFolderWithOtherUsers(m_dir->path());
    QVERIFY(!shared.isEmpty());
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "foreign");
    QVERIFY(!copy.isEmpty());

    // A process of user "nobody", running the same program.
    const QString foreignReport = shared + "/report";
    const qint64 foreign = testsupport::startAsOtherUser(copy, { foreignReport },
        testsupport::environmentForOtherUser(QProcessEnvironment::systemEnvironment(), m_dir->path()));
    QVERIFY(foreign > 0);
    // The guard ends the foreign process on every exit from this test, including a failed check.
    auto reap = qScopeGuard([foreign] { testsupport::endForeignProcess(foreign); });
    QTRY_VERIFY(!readReport(foreignReport).isEmpty());
    QCOMPARE(ProcProcesses::programName(foreign), QFileInfo(copy).fileName());
    QVERIFY(!ProcProcesses::ownedByUs(foreign));

    ProcProcesses procs;
    QVERIFY(!startSleeper(copy).isEmpty());
    const qint64 ours = m_started.last();
    // The foreign process runs the same program, yet only ours is listed.
    QCOMPARE(pidsNamed(procs, QFileInfo(copy).fileName()), QList<qint64> { ours });
    QVERIFY(!procs.terminate(foreign));
    QVERIFY(alive(foreign));
    QVERIFY(procs.terminate(ours));
    QVERIFY(alive(foreign));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "test_processes.moc"
