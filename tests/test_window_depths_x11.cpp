// The real programs on the X server this runs on: ctest runs it on X servers of depth 16, 15, 30
// and 8 (pseudo colour) as well as on the shared 24-bit one. Where their windows can be painted
// (a TrueColor default visual of 15 bits or more) each shows its window as before; elsewhere a
// program that would show a window says why in one line and ends, having written nothing. What
// needs no window (a silent installation, the uninstall front end's hand-over) runs on any.
#include "support/app_process.h"
#include "support/helper_programs.h"
#include "support/vestrel_stub.h"

#include "installer/install_constants.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using testsupport::AppProcess;
using testsupport::AppSandbox;

namespace {

struct ServerVisual
{
    int depth = 0;
    int visualClass = -1;
};

// The default visual of the server's default screen, as the server says.
ServerVisual serverVisual()
{
    ServerVisual visual;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return visual;
    visual.depth = DefaultDepth(dpy, DefaultScreen(dpy));
    visual.visualClass = DefaultVisual(dpy, DefaultScreen(dpy))->c_class;
    XCloseDisplay(dpy);
    return visual;
}

bool windowsCanBePainted(const ServerVisual &visual)
{
    return visual.visualClass == TrueColor && visual.depth >= 15;
}

// Every file and folder below root with its size and time of change: what a program wrote.
QMap<QString, QString> treeState(const QString &root)
{
    QMap<QString, QString> state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state.insert(info.filePath(),
            QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return state;
}

QStringList changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            changed << it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed << it.key() + QStringLiteral(" (gone)");
    }
    return changed;
}

// The uninstall front end alone in a folder of the sandbox: "Vestrel" cannot be started beside
// it unless the test puts a stub there. Returns the copy's path.
QString uninstallCopy(const AppSandbox &sandbox)
{
    const QString folder = sandbox.root() + QStringLiteral("/uninstall");
    if (!QDir().mkpath(folder)
        || !QFile::copy(
            testsupport::helperProgram(QStringLiteral("Uninstall")), folder + QStringLiteral("/Uninstall")))
        return QString();
    return folder + QStringLiteral("/Uninstall");
}

} // namespace

class TestWindowDepthsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowOrOneLine_data();
    void windowOrOneLine();
    void worksWithoutWindow_data();
    void worksWithoutWindow();

private:
    ServerVisual m_visual;
};

void TestWindowDepthsX11::initTestCase()
{
    m_visual = serverVisual();
    QVERIFY2(m_visual.depth > 0, "no X server");
    qInfo("default visual: %d bits, class %d", m_visual.depth, m_visual.visualClass);
}

void TestWindowDepthsX11::windowOrOneLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("Plenvo") << "Plenvo" << QStringLiteral("Tavrin鼠标连点器");
    QTest::newRow("Quorel") << "Quorel" << installer::kProductName;
    // Without "Vestrel" beside it, the front end shows its window.
    QTest::newRow("Uninstall") << "Uninstall" << QStringLiteral("Tavrin鼠标连点器");
}

void TestWindowDepthsX11::windowOrOneLine()
{
    QFETCH(QString, program);
    QFETCH(QString, title);
    AppSandbox sandbox;
    QVERIFY(sandbox.isValid());
    QString path = program;
    QStringList args;
    if (program == QLatin1String("Quorel"))
        args << QStringLiteral("/d=") + sandbox.root() + QStringLiteral("/inst");
    if (program == QLatin1String("Uninstall")) {
        path = uninstallCopy(sandbox);
        QVERIFY(!path.isEmpty());
    }
    const QMap<QString, QString> before = treeState(sandbox.root());

    AppProcess app(sandbox, path, args);
    QVERIFY(app.start());
    if (windowsCanBePainted(m_visual)) {
        QVERIFY2(app.waitForWindow(title, 30000), app.output().constData());
        QVERIFY(app.isRunning());
        return;
    }
    QVERIFY2(app.waitForExit(30000), "still running on a display it cannot draw on");
    QVERIFY2(!app.crashed(), app.output().constData());
    QVERIFY2(app.exitCode() > 0, app.output().constData());
    // One line, naming the depth and what the windows need.
    const QByteArray said = app.output().trimmed();
    QVERIFY2(!said.contains('\n'), said.constData());
    QVERIFY2(said.startsWith(program.toUtf8() + ": "), said.constData());
    QVERIFY2(said.contains(QByteArray::number(m_visual.depth) + "-bit"), said.constData());
    QVERIFY2(said.contains("TrueColor visual of 15 bits or more"), said.constData());
    const QStringList written = changes(before, treeState(sandbox.root()));
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QStringLiteral(", "))));
}

void TestWindowDepthsX11::worksWithoutWindow_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("Quorel /S") << "Quorel";
    QTest::newRow("Uninstall handing over") << "Uninstall";
}

void TestWindowDepthsX11::worksWithoutWindow()
{
    QFETCH(QString, program);
    AppSandbox sandbox;
    QVERIFY(sandbox.isValid());
    if (program == QLatin1String("Quorel")) {
        // Installed on the display it runs on, reports refused by the closed server.
        const QString target = sandbox.root() + QStringLiteral("/inst");
        AppProcess quorel(sandbox, program, { QStringLiteral("/S"), QStringLiteral("/d=") + target });
        QVERIFY(quorel.start());
        QVERIFY2(quorel.waitForExit(120000), "silent installation still running");
        QVERIFY2(quorel.exitCode() == 0, quorel.output().constData());
        QVERIFY(QFileInfo(target + QStringLiteral("/Plenvo/Plenvo")).isExecutable());
        QVERIFY2(!quorel.output().contains("TrueColor"), quorel.output().constData());
        return;
    }
    const QString path = uninstallCopy(sandbox);
    QVERIFY(!path.isEmpty());
    const QString folder = QFileInfo(path).path();
    QVERIFY(testsupport::writeVestrelStub(folder));
    AppProcess uninstall(sandbox, path);
    QVERIFY(uninstall.start());
    QVERIFY2(uninstall.waitForExit(30000), "still running after the hand-over");
    QCOMPARE(uninstall.exitCode(), 1);
    QCOMPARE(testsupport::vestrelStubArguments(folder, 10000), QStringList({ "1", "Show" }));
    QVERIFY2(uninstall.output().trimmed().isEmpty(), uninstall.output().constData());
}

QTEST_MAIN(TestWindowDepthsX11)
#include "test_window_depths_x11.moc"
