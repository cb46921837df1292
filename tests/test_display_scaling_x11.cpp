// A 3840 x 2160 desktop that asks Qt to scale (by one factor, per screen, or from Xft.dpi): the
// programs and the pickers show, store and click the X server's pixels. The settings must be in
// place before the application object exists, so each row runs this program again with them,
// made as the programs make it, while this one shows the desktop it picks from.
#include "dialogs/recognition_dialogs.h"
#include "dialogs/step_list_view.h"
#include "engine/screen_capture.h"
#include "platform/input.h"
#include "platform/qt_environment.h"
#include "platform/window_start_state.h"
#include "support/app_process.h"
#include "support/helper_programs.h"
#include "support/recognition_scene.h"
#include "support/x11_windows.h"
#include "widgets/area_picker.h"
#include "widgets/colour_picker.h"
#include "widgets/gui_setup.h"
#include "widgets/picker_veil.h"
#include "widgets/point_picker.h"
#include "widgets/window_drag.h"
#include "widgets/window_geometry.h"
#include "widgets/window_shapes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using platform::MouseButton;
using testsupport::ProbeEvent;
using testsupport::SceneWindow;

namespace {

// The desktop size in X server pixels. initTestCase checks that the primary screen has exactly
// this size, and every picker must cover exactly this rectangle on the server, whatever the row's
// scaling.
const QSize kScreen(3840, 2160);
// The parent puts this into the child's environment. Its presence makes main run ScaledPickers
// instead of the parent's tests. programsItStartsKeepTheUserScaling splits its value on ';' and
// then on the first '=' to check each setting.
const char kChildVariable[] = "PLENVO_TEST_SCALED_CHILD"; // the row's settings, "NAME=VALUE;..."

// Ends at 3601,2070, inside the screen. areaAndPictureCut drags exactly this rectangle and
// compares the cut picture with the same region of the scene.
const QRect kTarget(3401, 1870, 200, 200); // a textured piece, to cut and find
// The centre of kTarget (3401+100, 1870+100). It is set after the texture is drawn, so the colour
// picker reads a known red inside the textured piece.
const QPoint kRed(3501, 1970); // one red pixel
// The first area dragged, from 3300,1800 to 3700,2136. The picker must report exactly this
// rectangle.
const QRect kDragged(3300, 1800, 400, 336);
// pointPickedAndClicked picks and clicks this point. The parent's scene must then record a press
// at this global position.
const QPoint kPicked(2000, 1200);

// A colour per pixel: red and green the low bytes of x and y, blue their high bits.
QColor codedColour(int x, int y)
{
    // Example: x=123, y=457 gives red 123, green 457&0xff=201, and blue 0|((457>>8)&0x07)<<4 = 16.
    return QColor(x & 0xff, y & 0xff, ((x >> 8) & 0x0f) | (((y >> 8) & 0x07) << 4));
}

// The order matters: first the coded colours, then the textured picture at kTarget, then the red
// pixel. The red pixel comes last so that it replaces the texture's pixel at kRed.
QImage scene()
{
    QImage image(kScreen, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Writes whole rows directly. With Format_RGB32 each scan line holds width QRgb values.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = codedColour(x, y).rgb();
    }
    QPainter p(&image);
    p.drawImage(kTarget.topLeft(), testsupport::texturedPicture(kTarget.width(), kTarget.height(), 71));
    p.end();
    image.setPixel(kRed, qRgb(255, 0, 0));
    return image;
}

// The X server's idea of a window's place and size.
QRect serverGeometry(const QWidget &w)
{
    // Returns a null QRect when the server has no information for the window, so comparisons
    // against the screen rectangle fail instead of dereferencing an empty result.
    const auto info = testsupport::windowInfo(w.winId());
    return info ? info->geometry : QRect();
}

// Sets Xft.dpi on the X server (as xrdb does) for as long as it lives.
class XftDpi
{
public:
    // PropModeReplace in set replaces the whole RESOURCE_MANAGER property with this one line while
    // the object lives.
    explicit XftDpi(int dpi) { set(QByteArrayLiteral("Xft.dpi:\t") + QByteArray::number(dpi) + '\n'); }
    // Deletes the property on destruction rather than writing back an earlier value.
    ~XftDpi() { set(QByteArray()); }

private:
    static void set(const QByteArray &resources)
    {
        // Uses its own display connection, separate from the application's. If no display opens,
        // nothing is changed.
        Display *d = XOpenDisplay(nullptr);
        if (!d)
            return;
        if (resources.isEmpty())
            XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
        else
            XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                reinterpret_cast<const unsigned char *>(resources.constData()), resources.size());
        // XCloseDisplay performs a final sync, so the property change reaches the server before
        // set returns.
        XCloseDisplay(d);
    }
};

// Returns false if either the expose wait or the activation wait times out, so the caller's
// QVERIFY fails before any input is sent.
bool showAndActivate(QWidget *w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    w->raise();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

} // namespace

// Runs in the child, on the scaled desktop.
class ScaledPickers : public QObject
{
    Q_OBJECT

private slots:
    // Runs the same setup as the programs before any picker is built. m_scene is the same image
    // the parent shows, used for pixel comparisons.
    void initTestCase()
    {
        plenvo::installFontSubstitutions();
        plenvo::registerResources();
        plenvo::installWindowShapes();
        m_scene = scene();
    }

    // Waits longer than the double-click interval, so the last click of one test and the first of
    // the next are not merged into a double click.
    void init() { QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50); }
    // Releases any button a failed test left pressed; otherwise the next test's moves would become
    // a drag.
    void cleanup() { platform::input().releaseAll(); }

    void pointPickedAndClicked()
    {
        FullScreen picker;
        QSignalSpy picked(&picker, &FullScreen::posSignals);
        QVERIFY(showAndActivate(&picker));
        // The picker must cover the server's whole 3840x2160 screen under every scaling row.
        QCOMPARE(serverGeometry(picker), QRect(QPoint(), kScreen));
        QVERIFY(platform::input().moveTo(kPicked));
        // The readout must show server pixels. Under QT_SCALE_FACTOR=2, logical coordinates would
        // read 1000,600 instead.
        QTRY_COMPARE(picker.positionLabel.text(), QStringLiteral("(X:2000,Y:1200)"));
        QVERIFY(platform::input().click(MouseButton::Left));
        // The signal may already have arrived during the click; otherwise wait for it.
        QVERIFY(picked.count() == 1 || picked.wait());
        QCOMPARE(picked.at(0).at(0).toPoint(), kPicked);
        // Waits until the picker is gone from the server or no longer viewable. Until then, the
        // next click would land on the picker rather than on the parent's scene.
        QTRY_VERIFY(
            !testsupport::windowInfo(picker.winId()) || !testsupport::windowInfo(picker.winId())->viewable);
        // A run clicks the stored point: the desktop below (the parent's scene) receives it.
        QVERIFY(platform::input().moveTo(picked.at(0).at(0).toPoint()));
        QVERIFY(platform::input().click(MouseButton::Left));
    }

    void areaAndPictureCut()
    {
        QRect area;
        // Two passes. kTarget comes last, so area keeps its rectangle for the picture cut below.
        for (const QRect want : { kDragged, kTarget }) {
            screenshot picker(nullptr);
            QSignalSpy picked(&picker, &screenshot::rectSignalse);
            QVERIFY(showAndActivate(&picker));
            QCOMPARE(serverGeometry(picker), QRect(QPoint(), kScreen));
            // to lies one past the bottom-right pixel. For kTarget that is 3401,1870 to 3601,2070,
            // and the selection must come out as exactly 200x200.
            const QPoint from = want.topLeft(), to = want.topLeft() + QPoint(want.width(), want.height());
            QVERIFY(platform::input().moveTo(from));
            QTRY_COMPARE(picker.readoutLabel.text(), QStringLiteral("p:(%1,%2)").arg(from.x()).arg(from.y()));
            QVERIFY(platform::input().press(MouseButton::Left));
            // Waits for the press to be recorded before moving, so the drag starts from the
            // intended point.
            QTRY_COMPARE(picker.startPoint, from);
            QVERIFY(platform::input().moveTo(to));
            QTRY_COMPARE(picker.selectionLabel.geometry(), want);
            QVERIFY(platform::input().release(MouseButton::Left));
            QVERIFY(picked.count() == 1 || picked.wait());
            QCOMPARE(picked.at(0).at(0).toRect(), want);
            area = picked.at(0).at(0).toRect();
            picker.hide();
        }
        // The last area is the target: the cut picture is the target, pixel for pixel.
        struct NoSteps : StepListView
        {
            // A step list with no steps is enough to construct the dialog.
            int stepCount() const override { return 0; }
        } steps;
        macroDialog_findPicture dialog(steps);
        // Waits until the screen under kTarget matches the scene again, meaning no picker veil
        // remains, before cutting the picture.
        QTRY_VERIFY(testsupport::grabScreen().copy(kTarget) == m_scene.copy(kTarget));
        dialog.takePicture(area);
        // Converts first, because the dialog's picture format may differ from the scene's RGB32.
        QCOMPARE(dialog.picture.convertToFormat(QImage::Format_RGB32), m_scene.copy(kTarget));
    }

    void colourPicked()
    {
        pixel1 picker(nullptr);
        QSignalSpy colour(&picker, &pixel1::pointSignalse);
        QVERIFY(showAndActivate(&picker));
        QCOMPARE(serverGeometry(picker), QRect(QPoint(), kScreen));
        QVERIFY(platform::input().moveTo(kRed));
        // The expected text comes from the picker's own readoutText, so only the position
        // 3501,1970 and the colour red are under test.
        QTRY_COMPARE(picker.readoutLabel.text(), pixel1::readoutText(kRed, Qt::red));
        QVERIFY(platform::input().click(MouseButton::Left));
        QVERIFY(colour.count() == 1 || colour.wait());
        QCOMPARE(colour.at(0).at(0).value<QColor>(), QColor(Qt::red));
        picker.hide();
    }

    // The covers show the desktop under their veil, each pixel where it is.
    void pickersShowTheDesktop()
    {
        // The false pass checks FullScreen, which is veiled in its palette's window colour. The
        // true pass checks screenshot, veiled in white.
        for (const bool area : { false, true }) {
            // Parks the pointer in the top-right corner, away from every sample point.
            QVERIFY(platform::input().moveTo(QPoint(3800, 40)));
            std::unique_ptr<QWidget> picker;
            QColor veil(Qt::white);
            if (area) {
                picker = std::make_unique<screenshot>(nullptr);
            } else {
                picker = std::make_unique<FullScreen>();
                veil = picker->palette().color(QPalette::Window);
            }
            QVERIFY(showAndActivate(picker.get()));
            // Computes the expected colour by painting the veil at kPickerVeilOpacity over the
            // scene pixel, blending with QPainter as a widget would.
            const auto shown = [&](QPoint p) {
                QImage one(1, 1, QImage::Format_RGB32);
                one.setPixel(0, 0, m_scene.pixel(p));
                QPainter painter(&one);
                QColor c = veil;
                c.setAlphaF(kPickerVeilOpacity);
                painter.fillRect(one.rect(), c);
                return one.pixelColor(0, 0);
            };
            // Samples spread across the screen, including the last pixel 3839,2159. A picture that
            // was scaled or offset would show other coded colours at these points.
            const QList<QPoint> samples { { 123, 457 }, { 3000, 2000 }, { 1919, 1079 }, { 3839, 2159 },
                kRed };
            QString wrong;
            const auto allShown = [&] {
                const QImage screen = testsupport::grabScreen();
                wrong.clear();
                for (const QPoint p : samples) {
                    const QColor got = screen.pixelColor(p), want = shown(p);
                    // Allows up to 2 per channel for rounding differences in the blend.
                    if (qAbs(got.red() - want.red()) > 2 || qAbs(got.green() - want.green()) > 2
                        || qAbs(got.blue() - want.blue()) > 2)
                        wrong += QStringLiteral("%1,%2 shows %3 for %4; ")
                                     .arg(p.x())
                                     .arg(p.y())
                                     .arg(got.name(), want.name());
                }
                return wrong.isEmpty();
            };
            // Retries for up to 20 s. On failure, wrong lists the mismatches from the last
            // attempt.
            QTRY_VERIFY2_WITH_TIMEOUT(allShown(), qPrintable(wrong), 20000);
            picker->hide();
        }
    }

    void dialogCentred()
    {
        QWidget over;
        // Frameless, so the server geometry is the widget's own rectangle with no decoration
        // added.
        over.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        over.setFixedSize(931, 580);
        over.move(1000, 600);
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        QTRY_COMPARE(serverGeometry(over), QRect(1000, 600, 931, 580));
        QDialog dialog;
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        dialog.setFixedSize(440, 329);
        // Positions the dialog before it is shown. With over's centre at 1465,889, the dialog
        // should land near 1246,725 in server pixels.
        desktop::centreOver(&dialog, &over);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect at = serverGeometry(dialog);
        QCOMPARE(at.size(), QSize(440, 329));
        const QPoint offCentre = at.center() - serverGeometry(over).center();
        QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
            qPrintable(QStringLiteral("at %1,%2").arg(at.x()).arg(at.y())));
    }

    void draggedWindowFollows()
    {
        class Dragged : public QWidget
        {
        public:
            // Frameless, so WindowDrag alone moves the window. The three event handlers pass
            // press, move and release on to it.
            Dragged() { setWindowFlags(Qt::Window | Qt::FramelessWindowHint); }
            WindowDrag drag;

        protected:
            void mousePressEvent(QMouseEvent *e) override { drag.press(this, e); }
            void mouseMoveEvent(QMouseEvent *e) override { drag.move(this, e); }
            void mouseReleaseEvent(QMouseEvent *) override { drag.release(this); }
        } window;
        window.setFixedSize(931, 580);
        window.move(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(serverGeometry(window).topLeft(), QPoint(1200, 700));
        // Grabs the window 300,20 inside its top-left corner.
        QVERIFY(platform::input().moveTo(QPoint(1500, 720)));
        QVERIFY(platform::input().press(MouseButton::Left));
        QTRY_VERIFY(window.drag.active());
        // Ten steps of 10,10 move the pointer by 100,100 to 1600,820, so the window must end at
        // 1300,800.
        for (int step = 1; step <= 10; ++step)
            QVERIFY(platform::input().moveTo(QPoint(1500, 720) + QPoint(step, step) * 10));
        QTRY_COMPARE(serverGeometry(window).topLeft(), QPoint(1300, 800));
        QVERIFY(platform::input().release(MouseButton::Left));
        QTRY_VERIFY(!window.drag.active());
        // After release, the window stays where the drag left it.
        QCOMPARE(serverGeometry(window).topLeft(), QPoint(1300, 800));
    }

    // Without a compositor a translucent frameless window is cut to what it paints.
    void shapedMarginsStayShaped()
    {
        class Panel : public QDialog
        {
        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                // Leaves a 20-pixel unpainted margin on every side, so the expected shape is the
                // single rectangle 20,20 260x160 in window coordinates.
                p.fillRect(rect().adjusted(20, 20, -20, -20), Qt::darkCyan);
            }
        } panel;
        panel.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.setFixedSize(300, 200);
        panel.move(500, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QList<QRect> shape;
        // The shape is read from the server. 260x160 means the margins were not scaled along with
        // the widget.
        QTRY_VERIFY((shape = testsupport::boundingShape(panel.winId())).size() == 1
            && shape.first() == QRect(20, 20, 260, 160));
    }

    // The programs it starts (a macro's programs, the browser) scale as the user asked.
    void programsItStartsKeepTheUserScaling()
    {
        // In the child, this holds the row's settings. Each must reach a shell it starts with its
        // value unchanged.
        const QStringList settings = qEnvironmentVariable(kChildVariable).split(';');
        for (const QString &setting : settings) {
            const QString name = setting.section('=', 0, 0), value = setting.section('=', 1);
            QProcess child;
            // printf %s prints the variable without a newline, so the output compares exactly with
            // value.
            child.start(QStringLiteral("/bin/sh"),
                { QStringLiteral("-c"), QStringLiteral("printf %s \"$%1\"").arg(name) });
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()), value);
        }
    }

private:
    QImage m_scene;
};

class TestDisplayScalingX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pickersUseServerPixels_data();
    void pickersUseServerPixels();

    void programsOpenInServerPixels_data();
    void programsOpenInServerPixels();

private:
    // The parent's full-screen scene. It shows the desktop the child picks from and records the
    // presses the child makes.
    std::unique_ptr<SceneWindow> m_scene;
};

void TestDisplayScalingX11::initTestCase()
{
    // Precondition: the server screen is 3840x2160 as the parent itself sees it.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kScreen);
    m_scene = std::make_unique<SceneWindow>(scene());
    QVERIFY(m_scene->showSceneAndWait(30000));
}

void TestDisplayScalingX11::init()
{
    // Raised before every row so the scene is on top. clear drops the presses recorded by earlier
    // rows.
    m_scene->raise();
    m_scene->clear();
}

namespace {

// Each row is a list of NAME=VALUE settings plus an Xft.dpi value, where 0 leaves the resource
// unset. Only the auto-scaling row sets it.
void addScalingRows()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("xftDpi");
    QTest::newRow("scale factor 2") << QStringList { QStringLiteral("QT_SCALE_FACTOR=2") } << 0;
    QTest::newRow("screen scale factor 2")
        << QStringList { QStringLiteral("QT_SCREEN_SCALE_FACTORS=2") } << 0;
    QTest::newRow("screen scale factor 1.25")
        << QStringList { QStringLiteral("QT_SCREEN_SCALE_FACTORS=1.25") } << 0;
    QTest::newRow("auto scaling at 192 dpi")
        << QStringList { QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR=1") } << 192;
}

} // namespace

void TestDisplayScalingX11::pickersUseServerPixels_data()
{
    addScalingRows();
}

void TestDisplayScalingX11::pickersUseServerPixels()
{
    QFETCH(QStringList, settings);
    QFETCH(int, xftDpi);
    // std::optional sets the resource only when the row asks for it. The resource is deleted when
    // the function returns, after the child has exited.
    std::optional<XftDpi> dpi;
    if (xftDpi)
        dpi.emplace(xftDpi);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &s : settings)
        env.insert(s.section('=', 0, 0), s.section('=', 1));
    // The child also receives the joined settings, both to choose its role and to check them in
    // the programs it starts.
    env.insert(QString::fromLatin1(kChildVariable), settings.join(';'));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same executable with no arguments. kChildVariable makes it run ScaledPickers.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    // This program keeps painting the desktop the child picks from while it runs.
    // Within QtTest's watchdog, so that what the child reported is shown when it hangs.
    (void)QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 240000);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QByteArray output = child.readAll();
    // The child's merged output becomes the failure message.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // The point picked was clicked where it was picked.
    QVERIFY(m_scene->waitForCount(ProbeEvent::Press, 1));
    QCOMPARE(m_scene->events(ProbeEvent::Press).first().globalPos, kPicked);
}

void TestDisplayScalingX11::programsOpenInServerPixels_data()
{
    addScalingRows();
}

// Each program's window has its own size in the X server's pixels, where it belongs.
void TestDisplayScalingX11::programsOpenInServerPixels()
{
    QFETCH(QStringList, settings);
    QFETCH(int, xftDpi);
    std::optional<XftDpi> dpi;
    if (xftDpi)
        dpi.emplace(xftDpi);
    // Settings added to the sandbox reach all three programs started below, including Uninstall
    // through sandbox.environment().
    testsupport::AppSandbox sandbox;
    QVERIFY(sandbox.isValid());
    for (const QString &s : settings)
        sandbox.setEnv(s.section('=', 0, 0), s.section('=', 1));
    {
        testsupport::AppProcess plenvo(sandbox);
        QVERIFY(plenvo.start());
        // The 440x329 window must be centred on the 931x580 main window within 1 pixel, in server
        // pixels.
        const auto disclaimer = plenvo.waitForWindowOfSize(QSize(440, 329));
        QVERIFY2(disclaimer, plenvo.output().constData());
        const auto main = plenvo.waitForWindow(QStringLiteral("Tavrin鼠标连点器"));
        QVERIFY(main);
        QCOMPARE(main->geometry.size(), QSize(931, 580));
        const QPoint offCentre = disclaimer->geometry.center() - main->geometry.center();
        QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
            qPrintable(QStringLiteral("disclaimer at %1,%2")
                           .arg(disclaimer->geometry.x())
                           .arg(disclaimer->geometry.y())));
    }
    {
        // The second program, started with a /d= argument inside the sandbox root. Its window must
        // be 1000x650.
        testsupport::AppProcess quorel(sandbox, QStringLiteral("Quorel"),
            { QStringLiteral("/d=") + sandbox.root() + QStringLiteral("/inst") });
        QVERIFY(quorel.start());
        const auto window = quorel.waitForWindow(QStringLiteral("Tavrin鼠标连点器"));
        QVERIFY2(window, quorel.output().constData());
        QCOMPARE(window->geometry.size(), QSize(1000, 650));
    }
    {
        // Alone in its folder, Uninstall has nothing to hand over to and shows its window.
        QTemporaryDir folder;
        // Copied into an empty temporary folder and made executable by its owner.
        const QString program = folder.filePath(QStringLiteral("Uninstall"));
        QVERIFY(QFile::copy(testsupport::helperProgram(QStringLiteral("Uninstall")), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        QProcess uninstall;
        uninstall.setProcessEnvironment(sandbox.environment());
        uninstall.start(program, QStringList());
        QVERIFY(uninstall.waitForStarted());
        QRect shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Takes the geometry of any viewable top-level window belonging to the started
                // process. The lambda is re-evaluated until that geometry is valid or 30 s pass.
                for (const auto &w : testsupport::topLevelWindows())
                    if (w.pid == uninstall.processId() && w.viewable)
                        shown = w.geometry;
                return shown.isValid();
            }(),
            30000);
        QCOMPARE(shown.size(), QSize(696, 620));
        // Killed explicitly, because it keeps showing its window.
        uninstall.kill();
        uninstall.waitForFinished(10000);
    }
}

int main(int argc, char **argv)
{
    // Both platform calls come before QApplication is constructed, in the parent and in the child
    // alike.
    platform::preferNoOpenGl();
    platform::DevicePixels devicePixels; // the rule under test, made as the programs make it
    QApplication app(argc, argv);
    // Runs once the application exists, before either test object is executed.
    devicePixels.handToChildren();
    // Only the child has kChildVariable set, so a single executable plays both roles.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        ScaledPickers pickers;
        return QTest::qExec(&pickers, argc, argv);
    }
    TestDisplayScalingX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_display_scaling_x11.moc"
