// The real Uninstall on the X server when "Vestrel" cannot be started: its window is found by
// its process id, seen on the screen, and driven with real clicks.
#include "platform/input.h"
#include "support/helper_programs.h"
#include "support/vestrel_stub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Card and button places inside the 696 x 620 window.
const QPoint kUninstallAnyway(45 + 137 + 70, 31 + 484 + 25);
const QPoint kGiveUp(45 + 337 + 70, 31 + 484 + 25);
const QPoint kClose(45 + 568 + 18, 31 + 11 + 18);

long windowPid(Display *d, Window w)
{
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// The viewable top-level window of process pid: its screen rectangle (empty while none).
QRect findWindow(qint64 pid)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    QRect found;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && found.isEmpty(); ++i) {
            XWindowAttributes a;
            if (windowPid(d, children[i]) != pid || !XGetWindowAttributes(d, children[i], &a)
                || a.map_state != IsViewable)
                continue;
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &child);
            found = QRect(x, y, a.width, a.height);
        }
        XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

QRect waitForWindow(qint64 pid)
{
    QElapsedTimer t;
    t.start();
    QRect r;
    while ((r = findWindow(pid)).isEmpty() && t.elapsed() < 15000)
        QTest::qWait(50);
    // Let the first paint reach the screen.
    QTest::qWait(300);
    return r;
}

void click(QPoint at)
{
    platform::input().moveTo(at);
    QTest::qWait(50);
    platform::input().click(platform::MouseButton::Left);
}

} // namespace

class TestUninstallX11 : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QProcess m_uninstall;

    QRect start(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_uninstall.setProcessEnvironment(env);
        m_uninstall.start(m_folder + "/Uninstall", QStringList());
        return waitForWindow(m_uninstall.processId());
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("Program Files %1 %2/Plenvo")
                                      .arg(QTest::currentTestFunction(), QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(m_folder));
        const QString program = m_folder + "/Uninstall";
        QVERIFY(QFile::copy(testsupport::helperProgram("Uninstall"), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    }

    void cleanup()
    {
        if (m_uninstall.state() != QProcess::NotRunning) {
            m_uninstall.kill();
            m_uninstall.waitForFinished(5000);
        }
    }

    // What the user sees: the card with its two buttons, on the screen at the window's place.
    void windowOnScreen()
    {
        const QRect w = start();
        QCOMPARE(w.size(), QSize(696, 620));
        // The first paint may take a while on a busy machine: the card's look, once it shows.
        // All three places at once: a part painted, or a window behind showing through before
        // the paint, cannot pass for the card.
        const QPoint giveUp = w.topLeft() + kGiveUp - QPoint(60, 0);
        const QPoint anyway = w.topLeft() + kUninstallAnyway - QPoint(60, 0);
        const QPoint card = w.topLeft() + QPoint(45 + 300, 31 + 400);
        QImage screen;
        (void)QTest::qWaitFor(
            [&] {
                screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return QColor(screen.pixel(giveUp)) == QColor(255, 80, 57)
                    && QColor(screen.pixel(anyway)) == QColor(240, 240, 240)
                    && QColor(screen.pixel(card)) == QColor(Qt::white);
            },
            30000);
        const QString shot = qEnvironmentVariable("PLENVO_SCREENSHOT_DIR");
        if (!shot.isEmpty())
            screen.copy(w).save(shot + "/uninstall.png");
        QCOMPARE(QColor(screen.pixel(giveUp)), QColor(255, 80, 57));
        QCOMPARE(QColor(screen.pixel(anyway)), QColor(240, 240, 240));
        QCOMPARE(QColor(screen.pixel(card)), QColor(Qt::white));
    }

    // Nothing draws with OpenGL: Qt's OpenGL integration (and with it the system's driver) is
    // not loaded, unless the user asked for one.
    void noOpenGlUnlessAsked_data()
    {
        QTest::addColumn<QString>("userSetting");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("not set") << QString() << false;
        QTest::newRow("set by the user") << "xcb_glx" << true;
    }

    void noOpenGlUnlessAsked()
    {
        QFETCH(QString, userSetting);
        QFETCH(bool, loaded);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_XCB_GL_INTEGRATION");
        if (!userSetting.isEmpty())
            env.insert("QT_XCB_GL_INTEGRATION", userSetting);
        QVERIFY(!start(env).isEmpty());
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_uninstall.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QCOMPARE(mapped.contains("libqxcb-glx-integration"), loaded);
        if (!loaded)
            QVERIFY(!mapped.contains("libLLVM") && !mapped.contains("_dri.so"));
    }

    void giveUpEndsWithOne_data()
    {
        QTest::addColumn<QPoint>("button");
        QTest::newRow("放弃卸载") << kGiveUp;
        QTest::newRow("close button") << kClose;
    }

    void giveUpEndsWithOne()
    {
        QFETCH(QPoint, button);
        const QRect w = start();
        QVERIFY(!w.isEmpty());
        QVERIFY(testsupport::writeVestrelStub(m_folder));
        click(w.topLeft() + button);
        QVERIFY(m_uninstall.waitForFinished(15000));
        QCOMPARE(m_uninstall.exitCode(), 1);
        QCOMPARE(testsupport::vestrelStubArguments(m_folder, 300), QStringList());
    }

    // "狠心卸载" with nothing to start keeps the window; once Vestrel exists it is started
    // with "Show" and the front end ends with 1.
    void retryHandsOver()
    {
        QRect w = start();
        QVERIFY(!w.isEmpty());
        click(w.topLeft() + kUninstallAnyway);
        QTest::qWait(300);
        QCOMPARE(m_uninstall.state(), QProcess::Running);
        w = waitForWindow(m_uninstall.processId());
        QVERIFY(!w.isEmpty());

        QVERIFY(testsupport::writeVestrelStub(m_folder));
        click(w.topLeft() + kUninstallAnyway);
        QVERIFY(m_uninstall.waitForFinished(15000));
        QCOMPARE(m_uninstall.exitCode(), 1);
        QCOMPARE(testsupport::vestrelStubArguments(m_folder, 10000), (QStringList { "1", "Show" }));
    }
};

QTEST_MAIN(TestUninstallX11)
#include "test_uninstall_x11.moc"
