// The uninstall front end: the hand-over to "Vestrel" as a real process, and the window it
// shows when that program cannot be started (in-process, with the exit hook replaced).
#include "support/helper_programs.h"
#include "support/vestrel_stub.h"
#include "uninstaller/xiezai.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the whole file as UTF-8 and splits it on newlines, dropping empty pieces so a trailing
// newline adds no line; a file that cannot be opened gives an empty list, which then fails the
// count of two in standInsRecordTheirStart.
QStringList logLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Starts from this test's own environment and removes the three variables, so a child Qt process
// finds neither an X nor a Wayland display nor a forced platform plugin.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

class TestUninstall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_folder;
    // Exit codes the in-process front end hands to the replaced exit hook, in call order; init
    // empties it for each case.
    QList<int> m_exits;
    std::function<void(int)> m_oldHook;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The hook is swapped before any case runs, so MyXiezai's exits land in m_exits instead of
        // ending the test process; the previous hook is kept for cleanupTestCase to put back.
        m_oldHook = setExitFrontEndHook([this](int code) { m_exits << code; });
    }

    void cleanupTestCase() { setExitFrontEndHook(m_oldHook); }

    void init()
    {
        m_exits.clear();
        // The data tag gives each row its own folder, and the blank in "Program Files" makes every
        // case run from a path with spaces, e.g. row "no display" uses "Program Files no
        // display/Plenvo".
        m_folder = m_dir.filePath(QStringLiteral("Program Files %1/Plenvo").arg(QTest::currentDataTag()));
        // Removing before creating means a stub or folder left by an earlier case with the same
        // tag cannot make a later check pass.
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
    }

    // The real program, in a folder with blanks, beside a stub: it ends with 1 at once and the
    // stub gets exactly ["Show"], whatever Uninstall itself was given.
    // Also without any display: the hand-over needs none (as "Quorel /S" needs none).
    void handsOverAndEnds_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::newRow("no arguments") << QStringList() << true;
        QTest::newRow("arguments ignored") << QStringList { "/S", "--remove everything", "Show" } << true;
        QTest::newRow("no display") << QStringList() << false;
    }

    void handsOverAndEnds()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        const QString program = m_folder + "/Uninstall";
        QVERIFY(QFile::copy(testsupport::helperProgram("Uninstall"), program));
        // Adds the owner's run bit to whatever permissions the copy left, so the start below
        // cannot fail on permissions alone.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        QVERIFY(testsupport::writeVestrelStub(m_folder));

        QProcess p;
        if (!display)
            p.setProcessEnvironment(withoutDisplay());
        p.start(program, arguments);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        // The stub's arguments are "1" then "Show" in every row, including the row that passed
        // "/S", "--remove everything" and "Show" to Uninstall.
        QCOMPARE(testsupport::vestrelStubArguments(m_folder, 10000), (QStringList { "1", "Show" }));
    }

    // Without a display and without Vestrel the window cannot show: a message and 1, no abort.
    void noDisplayNoVestrelEndsWithMessage()
    {
        const QString program = m_folder + "/Uninstall";
        QVERIFY(QFile::copy(testsupport::helperProgram("Uninstall"), program));
        QProcess p;
        p.setProcessEnvironment(withoutDisplay());
        p.start(program, QStringList());
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        // encodeName turns the path into the local 8-bit form, so it can be searched in the raw
        // bytes of standard error; the message must name the full Vestrel path inside the case's
        // folder.
        QVERIFY(p.readAllStandardError().contains(QFile::encodeName(m_folder + "/Vestrel")));
    }

    void standInsRecordTheirStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("full uninstaller") << "Vestrel"
                                          << "Vestrel";
        QTest::newRow("updater") << "updater/Quorel"
                                 << "Quorel";
    }

    void standInsRecordTheirStart()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        const QString log = m_folder + "/starts.log";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PLENVO_STANDIN_LOG", log);
        p.setProcessEnvironment(env);
        // Both runs write to the same log, so seeing exactly two lines afterwards shows each start
        // appends one line rather than replacing the file.
        for (int i = 0; i < 2; ++i) {
            p.start(testsupport::helperProgram(program), { "Show" });
            QVERIFY(p.waitForFinished(15000));
            QCOMPARE(p.exitCode(), 0);
        }
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines) {
            const QStringList fields = line.split('\t');
            QCOMPARE(fields.mid(1), (QStringList { name, "Show" }));
            QVERIFY(QDateTime::fromString(fields[0], Qt::ISODateWithMs).isValid());
        }
    }

    void windowWhenVestrelCannotStart_data()
    {
        QTest::addColumn<QString>("vestrel"); // what lies at <folder>/Vestrel
        // An empty value creates nothing, so no entry named Vestrel exists in the folder.
        QTest::newRow("missing") << "";
        QTest::newRow("without the run bit") << "file";
        QTest::newRow("a folder") << "folder";
    }

    void windowWhenVestrelCannotStart()
    {
        QFETCH(QString, vestrel);
        if (vestrel == "file")
            QVERIFY(testsupport::writeVestrelStub(m_folder, false));
        if (vestrel == "folder")
            QVERIFY(QDir().mkpath(m_folder + "/Vestrel"));

        MyXiezai w;
        w.programFolder = m_folder;
        w.begin();
        QVERIFY(w.isVisible());
        // The window showing and no exit code recorded means the failed start did not end the
        // front end.
        QVERIFY(m_exits.isEmpty());
        QCOMPARE(w.size(), QSize(696, 620));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tavrin鼠标连点器"));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.ui.label_2->text(), QStringLiteral("Tavrin鼠标连点器"));
        QCOMPARE(w.ui.pushButton_3->text(), QStringLiteral("狠心卸载"));
        QCOMPARE(w.ui.pushButton_4->text(), QStringLiteral("放弃卸载"));
        QCOMPARE(w.ui.widget->geometry(), QRect(45, 31, 614, 554));
        QCOMPARE(w.ui.pushButton->geometry(), QRect(568, 11, 36, 36));
        QCOMPARE(w.ui.pushButton_3->geometry(), QRect(137, 484, 140, 50));
        QCOMPARE(w.ui.pushButton_4->geometry(), QRect(337, 484, 140, 50));
        QCOMPARE(w.ui.label->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
        // No arguments recorded: in the "file" row a stub exists but lacks the run bit, so it must
        // not have run either.
        QCOMPARE(testsupport::vestrelStubArguments(m_folder, 200), QStringList());
    }

    // "狠心卸载" tries again: still nothing there keeps the window; once Vestrel exists it
    // is started with "Show" and the front end ends with 1.
    void retryHandsOverOnceVestrelExists()
    {
        MyXiezai w;
        w.programFolder = m_folder;
        w.begin();
        QVERIFY(w.isVisible());
        QTest::mouseClick(w.ui.pushButton_3, Qt::LeftButton);
        // With nothing to start, the click leaves the window open and records no exit.
        QVERIFY(w.isVisible());
        QVERIFY(m_exits.isEmpty());

        QVERIFY(testsupport::writeVestrelStub(m_folder));
        QTest::mouseClick(w.ui.pushButton_3, Qt::LeftButton);
        // After Vestrel appears, the same button leads to exactly one exit with code 1 and the
        // window is hidden.
        QCOMPARE(m_exits, QList<int> { 1 });
        QVERIFY(!w.isVisible());
        QCOMPARE(testsupport::vestrelStubArguments(m_folder, 10000), (QStringList { "1", "Show" }));
    }

    void giveUpStartsNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("放弃卸载") << "pushButton_4";
        QTest::newRow("close button") << "pushButton";
    }

    void giveUpStartsNothing()
    {
        QFETCH(QString, button);
        MyXiezai w;
        w.programFolder = m_folder;
        w.begin();
        QVERIFY(w.isVisible());
        // Vestrel appears while the window is open: giving up still starts nothing.
        QVERIFY(testsupport::writeVestrelStub(m_folder));
        // The row names the button by its object name, and findChild locates it inside the window.
        QTest::mouseClick(w.findChild<QPushButton *>(button), Qt::LeftButton);
        // Giving up ends with 1 as well, the same code as a successful hand-over; only the stub's
        // empty argument list tells the two apart.
        QCOMPARE(m_exits, QList<int> { 1 });
        QCOMPARE(testsupport::vestrelStubArguments(m_folder, 300), QStringList());
    }

    // The first attempt succeeds: the window never shows.
    void handOverAtStartShowsNothing()
    {
        QVERIFY(testsupport::writeVestrelStub(m_folder));
        MyXiezai w;
        w.programFolder = m_folder;
        w.begin();
        // begin itself calls the exit hook when the first start succeeds, before any window is
        // shown.
        QCOMPARE(m_exits, QList<int> { 1 });
        QVERIFY(!w.isVisible());
        QCOMPARE(testsupport::vestrelStubArguments(m_folder, 10000), (QStringList { "1", "Show" }));
    }
};

QTEST_MAIN(TestUninstall)
#include "test_uninstall.moc"
