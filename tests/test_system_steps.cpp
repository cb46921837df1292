// The system steps: programs started and closed for real (helper programs of our own), web
// addresses and files handed to the shell fake, power actions to the power fake. Nothing
// here opens a browser, shuts down or suspends the machine.
#include "engine/system_steps.h"
#include "platform/fake_power.h"
#include "platform/fake_shell.h"
#include "platform/proc_processes.h"
#include "support/helper_programs.h"
#include "support/step_signals.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

Q_DECLARE_METATYPE(platform::PowerAction)

using platform::PowerAction;
using testsupport::readReport;
using testsupport::StepSignals;
using testsupport::uniqueHelperCopy;

namespace {

// Signal 0 delivers nothing: kill returns 0 only while the pid names a process this one may
// signal, so the helpers are checked without being disturbed.
bool alive(qint64 pid)
{
    return kill(pid_t(pid), 0) == 0;
}

// Builds a start step (start true) or a close step for path; with delayUnit 0 the delay value is
// read as milliseconds, as afterStepDelay's 150 giving at least 145 ms bears out.
ExeData exeStep(bool start, const QString &path, const QStringList &arguments = {}, qint32 delayMs = 0)
{
    ExeData r;
    r.start = start;
    r.path = path;
    r.arguments = arguments;
    r.delayUnit = 0;
    r.delayValue = delayMs;
    return r;
}

} // namespace

// Each test function gets a fresh temporary folder and fresh fakes from init, and cleanup kills
// every helper it started, so no row sees another's processes, opened addresses or power actions.
class TestSystemSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startsProgramWithArguments();
    void startFailure_data();
    void startFailure();
    void closesEveryInstanceByName();
    void closeByNameIsExact_data();
    void closeByNameIsExact();
    void closesOnlyOurOwn();
    void opensWebAddress_data();
    void opensWebAddress();
    void opensFileOrFolder();
    void powerActions_data();
    void powerActions();
    void afterStepDelay();

private:
    // Starts copy with a new report path as its only argument and waits up to 5 s for the helper
    // to write it; returns the pid, or -1 if the start or the report fails.
    qint64 startCopy(const QString &copy);
    // Runs one step as the runner would; true when it kept the contract with result ok.
    template <class Record> bool runStep(const Record &record, bool ok);

    // Kept after runStep so a test can read the times in received() of the step just run.
    std::unique_ptr<StepSignals> m_step;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned by the platform once handed to setShell/setPower; valid until the next init replaces
    // them.
    platform::FakeShell *m_shell = nullptr;
    platform::FakePower *m_power = nullptr;
    QList<qint64> m_started;
    // Numbers the report files, started1, started2 and on, so two helpers never share one.
    int m_reports = 0;
};

// Fakes are installed once before any test function, so no step can reach the real shell or power
// even before the first init.
void TestSystemSteps::initTestCase()
{
    // Before anything could reach the real ones.
    platform::setPower(std::make_unique<platform::FakePower>());
    platform::setShell(std::make_unique<platform::FakeShell>());
}

// Runs before every row, so opened() and actions() start empty for each.
void TestSystemSteps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    auto shell = std::make_unique<platform::FakeShell>();
    m_shell = shell.get();
    platform::setShell(std::move(shell));
    auto power = std::make_unique<platform::FakePower>();
    m_power = power.get();
    platform::setPower(std::move(power));
}

void TestSystemSteps::cleanup()
{
    // SIGKILL, since a helper may ignore gentler signals and a failed test must not leave it
    // running.
    for (qint64 pid : m_started)
        kill(pid_t(pid), SIGKILL);
    m_started.clear();
    m_step.reset();
}

template <class Record> bool TestSystemSteps::runStep(const Record &record, bool ok)
{
    // A node that cannot be made from the record, or a step that never signals it is done, counts
    // as breaking the contract.
    m_step = std::make_unique<StepSignals>(makeActionNode(record));
    if (!m_step->created())
        return false;
    m_step->start();
    if (!m_step->waitForDelayed())
        return false;
    // A short wait lets any stray signal after the end arrive, so keptContract can see it.
    QTest::qWait(5); // nothing may follow
    return m_step->keptContract(ok);
}

qint64 TestSystemSteps::startCopy(const QString &copy)
{
    const QString report = m_dir->filePath(QStringLiteral("started%1").arg(++m_reports));
    qint64 pid = 0;
    if (!platform::ProcProcesses().start(copy, { report }, &pid))
        return -1;
    // Recorded before the report wait, so cleanup kills the helper even if that wait times out.
    m_started.append(pid);
    if (!QTest::qWaitFor([&] { return !readReport(report).isEmpty(); }, 5000))
        return -1;
    return pid;
}

void TestSystemSteps::startsProgramWithArguments()
{
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "start");
    QVERIFY(!copy.isEmpty());
    const QString report = m_dir->filePath("report");
    const QStringList args { report, "参数 一", "--flag", "a;b" };
    QVERIFY(runStep(exeStep(true, copy, args), true));
    QTRY_VERIFY(!readReport(report).isEmpty());
    const QStringList lines = readReport(report);
    // The helper's first line is its pid; it is recorded at once so cleanup kills it even if the
    // checks below fail.
    m_started.append(lines[0].toLongLong());
    // The first argument is the report path the helper writes to, so only the rest are compared:
    // "参数 一" stays one argument despite its space, and "a;b" is not split.
    QCOMPARE(lines.mid(1), args.mid(1)); // each argument arrives whole, nothing is interpreted
    QVERIFY(alive(lines[0].toLongLong()));
}

void TestSystemSteps::startFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing program") << "/nonexistent/program";
    QTest::newRow("empty path") << "";
}

void TestSystemSteps::startFailure()
{
    QFETCH(QString, path);
    QVERIFY(runStep(exeStep(true, path), false));
}

void TestSystemSteps::closesEveryInstanceByName()
{
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "twice");
    // The same file started twice, so closing by name must end both instances.
    const qint64 first = startCopy(copy);
    const qint64 second = startCopy(copy);
    QVERIFY(first > 0 && second > 0);
    // Only the file name counts, not the folder the step names.
    const QString elsewhere = "/some/other/folder/" + QFileInfo(copy).fileName();
    QVERIFY(runStep(exeStep(false, elsewhere), true));
    QTRY_VERIFY(!alive(first));
    QTRY_VERIFY(!alive(second));
}

void TestSystemSteps::closeByNameIsExact_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("other letter case") << "case";
    QTest::newRow("prefix only") << "prefix";
    QTest::newRow("nothing runs") << "none";
}

void TestSystemSteps::closeByNameIsExact()
{
    QFETCH(QString, change);
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "Exact");
    const qint64 pid = startCopy(copy);
    QVERIFY(pid > 0);
    QString name = QFileInfo(copy).fileName();
    // "case" lowers the name, "prefix" drops its last character so the running name only starts
    // with it, and otherwise a name no process has; every variant must fail and leave the helper
    // running.
    if (change == "case")
        name = name.toLower();
    else if (change == "prefix")
        name.chop(1);
    else
        name += "_not_running";
    QVERIFY(runStep(exeStep(false, name), false));
    QVERIFY(alive(pid));
}

void TestSystemSteps::closesOnlyOurOwn()
{
    const QString shared = testsupport::shareFolderWithOtherUsers(m_dir->path());
    const QString copy = uniqueHelperCopy("sleeper", m_dir->path(), "owner");
    QVERIFY(!copy.isEmpty());
    // The report lives in the shared folder so the other user's process can write it.
    const qint64 foreign = testsupport::startAsOtherUser(copy, { shared + "/report" },
        testsupport::environmentForOtherUser(QProcessEnvironment::systemEnvironment(), m_dir->path()));
    if (foreign < 0)
        QSKIP("needs root to start a process as another user");
    // The foreign process is not in m_started, so this guard ends it on every way out of the test,
    // failed checks included.
    auto reap = qScopeGuard([foreign] { testsupport::endForeignProcess(foreign); });
    QTRY_VERIFY(!readReport(shared + "/report").isEmpty());

    // Only another user's process of that name: nothing to close.
    QVERIFY(runStep(exeStep(false, copy), false));
    QVERIFY(alive(foreign));
    // Ours is closed, theirs stays.
    const qint64 ours = startCopy(copy);
    QVERIFY(ours > 0);
    QVERIFY(runStep(exeStep(false, copy), true));
    QTRY_VERIFY(!alive(ours));
    QVERIFY(alive(foreign));
}

void TestSystemSteps::opensWebAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("handed");
    QTest::newRow("https") << "https://www.example.com/路径?q=1" << true << true
                           << "https://www.example.com/路径?q=1";
    // A typed address without a scheme reaches the shell as http.
    QTest::newRow("typed without scheme") << "www.example.com" << true << true << "http://www.example.com";
    // When the shell takes nothing the step fails, yet the address was still handed over.
    QTest::newRow("no program takes it") << "https://example.com" << false << false << "https://example.com";
    // An empty address fails before the shell, so nothing is handed.
    QTest::newRow("empty") << "" << true << false << "";
}

void TestSystemSteps::opensWebAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, taken);
    QFETCH(bool, ok);
    QFETCH(QString, handed);
    m_shell->setResult(taken);
    WebData r;
    r.url = url;
    QVERIFY(runStep(r, ok));
    QCOMPARE(m_shell->opened(), handed.isEmpty() ? QList<QUrl>() : QList<QUrl> { QUrl(handed) });
}

void TestSystemSteps::opensFileOrFolder()
{
    // A name starting with "--version" must reach the shell as a file address, not be read as an
    // option.
    const QString file = m_dir->filePath("--version 报告.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    FileData r;
    r.path = file;
    QVERIFY(runStep(r, true));
    // A folder with a trailing slash counts as an existing path.
    r.path = m_dir->path() + "/";
    QVERIFY(runStep(r, true));
    r.path = m_dir->filePath("missing.txt");
    QVERIFY(runStep(r, false));
    r.path.clear();
    QVERIFY(runStep(r, false));

    const QList<QUrl> opened = m_shell->opened();
    // Only the two existing paths reach the shell; the missing file and the empty path fail first.
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[0], QUrl::fromLocalFile(file));
    QCOMPARE(opened[1].scheme(), QString("file"));
    // Compared as canonical paths, since the handed folder keeps its trailing slash and the
    // temporary folder may sit behind a link.
    QCOMPARE(
        QFileInfo(opened[1].toLocalFile()).canonicalFilePath(), QFileInfo(m_dir->path()).canonicalFilePath());
}

void TestSystemSteps::powerActions_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<PowerAction>>("performed");
    // Actions 0 to 3 map to power-off, reboot, hibernate and suspend.
    QTest::newRow("shut down") << 0 << true << QList<PowerAction> { PowerAction::PowerOff };
    QTest::newRow("restart") << 1 << true << QList<PowerAction> { PowerAction::Reboot };
    QTest::newRow("hibernate") << 2 << true << QList<PowerAction> { PowerAction::Hibernate };
    QTest::newRow("sleep") << 3 << true << QList<PowerAction> { PowerAction::Suspend };
    // A refused action is still asked of the power service once; the step then fails.
    QTest::newRow("refused") << 0 << false << QList<PowerAction> { PowerAction::PowerOff };
    // Action 4 maps to nothing: no request and a failed step.
    QTest::newRow("unknown action") << 4 << true << QList<PowerAction> {};
}

void TestSystemSteps::powerActions()
{
    QFETCH(int, action);
    QFETCH(bool, accepted);
    QFETCH(QList<PowerAction>, performed);
    m_power->setResult(accepted);
    ComputerData r;
    r.action = quint8(action);
    // The step succeeds only when the service accepts and the action is known.
    QVERIFY(runStep(r, accepted && !performed.isEmpty()));
    QCOMPARE(m_power->actions(), performed);
    // No after-step delay: the step is over with its work.
    QVERIFY(m_step->received()[1].msecs - m_step->received()[0].msecs < 50);
}

void TestSystemSteps::afterStepDelay()
{
    WebData r;
    r.url = "https://example.com";
    r.delayUnit = 0;
    r.delayValue = 150;
    QVERIFY(runStep(r, true));
    // 145 rather than 150 leaves slack for timer rounding.
    QVERIFY(m_step->received()[1].msecs >= 145);
    // The shell now refuses, so the same step fails.
    m_shell->setResult(false);
    QVERIFY(runStep(r, false)); // a failed step waits its delay all the same
    QVERIFY(m_step->received()[1].msecs >= 145);
}

QTEST_MAIN(TestSystemSteps)
#include "test_system_steps.moc"
