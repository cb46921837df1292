// Grabs, searches and the input's screen size follow the screen when it changes size, on every
// thread's connection, with no restart. Runs in a resizable Xephyr (desktop_session nested),
// resized from outside as a user changes the resolution: through its window on the host display.
#include "engine/recognition.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "support/pixel_window.h"

#include <QThread>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

using testsupport::PixelWindow;

namespace {

// Runs calls on one long-lived thread, so its X connection is opened before the change.
class Worker : public QObject
{
public:
    Worker()
    {
        moveToThread(&m_thread);
        m_thread.start();
    }
    ~Worker()
    {
        m_thread.quit();
        m_thread.wait();
    }
    void run(const std::function<void()> &call)
    {
        QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
};

QSize serverScreenSize()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return QSize();
    const QSize size(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    XCloseDisplay(dpy);
    return size;
}

// Resizes Xephyr's window on the host display, and waits until its screen has the size.
bool resizeScreen(QSize size)
{
    Display *host = XOpenDisplay(qgetenv("PLENVO_TEST_HOST_DISPLAY").constData());
    if (!host)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(host, DefaultRootWindow(host), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(host, children[i], &attributes) && attributes.map_state == IsViewable)
            XResizeWindow(host, children[i], unsigned(size.width()), unsigned(size.height()));
    }
    if (children)
        XFree(children);
    XSync(host, False);
    XCloseDisplay(host);
    return QTest::qWaitFor([size] { return serverScreenSize() == size; }, 20000);
}

QColor markerColour(QRgb c)
{
    QRgb shown = 0;
    testsupport::allocatedPixel(c, &shown);
    return QColor(shown);
}

// A window of one colour, as the server shows it.
std::unique_ptr<PixelWindow> marker(const QRect &where, QRgb c)
{
    return std::make_unique<PixelWindow>(
        where, QVector<unsigned long>(where.width() * where.height(), testsupport::allocatedPixel(c)));
}

} // namespace

class TestScreenResizeX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shrink();
    void grow();

private:
    // What every thread's connection must see of a screen of that size.
    void checkScreen(QSize size);

    std::unique_ptr<Worker> m_worker;
};

void TestScreenResizeX11::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PLENVO_TEST_HOST_DISPLAY"))
        QSKIP("needs a resizable screen: run under desktop_session nested");
    QCOMPARE(serverScreenSize(), QSize(1920, 1080));
    m_worker = std::make_unique<Worker>();
    // Both connections opened, and their sizes read, before any change.
    checkScreen(QSize(1920, 1080));
}

void TestScreenResizeX11::checkScreen(QSize size)
{
    const QRect screen(QPoint(0, 0), size);
    auto check = [screen](QString *why) {
        auto fail = [why](const QString &what) {
            if (why->isEmpty())
                *why = what;
        };
        // Grabs first, before anything asks the size: partly beyond the screen, the part on it;
        // wholly beyond, nothing.
        const QRect across(screen.right() - 99, screen.bottom() - 49, 300, 200);
        if (platform::screen().grab(across).size() != QSize(100, 50))
            fail("a grab across the edge is not clipped to it");
        if (!platform::screen().grab(QRect(screen.right() + 10, 0, 20, 20)).isNull())
            fail("a grab beyond the screen is not empty");
        if (platform::screen().grab().size() != screen.size())
            fail("whole-screen grab is not of the screen's size");
        if (platform::screen().screenGeometries() != QList<QRect> { screen })
            fail("screen geometries differ");
        if (platform::input().screenSize() != screen.size())
            fail("input's screen size differs");
    };
    QString onMain, onWorker;
    check(&onMain);
    m_worker->run([&] { check(&onWorker); });
    QVERIFY2(onMain.isEmpty(), qPrintable("GUI thread: " + onMain));
    QVERIFY2(onWorker.isEmpty(), qPrintable("worker thread: " + onWorker));
}

void TestScreenResizeX11::shrink()
{
    QVERIFY(resizeScreen(QSize(1280, 720)));
    checkScreen(QSize(1280, 720));

    // A search of the whole screen finds a colour and a picture in its new bottom-right corner.
    const QRect where(1240, 690, 40, 30);
    const QVector<unsigned long> pixels = [&] {
        QVector<unsigned long> out;
        for (int i = 0; i < where.width() * where.height(); ++i)
            out.append((unsigned long)(i * 2654435761u) & 0xffffffu);
        return out;
    }();
    PixelWindow patch(where, pixels);
    QVERIFY(patch.isShown());
    FindPictureData picture;
    picture.picture = patch.serverColours().copy(10, 5, 30, 25);
    picture.similarity = 100;
    QPoint at;
    QVERIFY(findPictureOnScreen(&picture, &at));
    QCOMPARE(at, where.topLeft() + QPoint(10, 5));
    bool found = false;
    m_worker->run([&] { found = findPictureOnScreen(&picture, &at); });
    QVERIFY(found);
    QCOMPARE(at, where.topLeft() + QPoint(10, 5));

    const auto spot = marker(QRect(1275, 715, 5, 5), qRgb(250, 20, 200));
    QVERIFY(spot->isShown());
    FindColorData colour;
    colour.colour = StoredColor::fromQColor(markerColour(qRgb(250, 20, 200)));
    colour.tolerance = 1;
    QVERIFY(findColorOnScreen(&colour, &at));
    QCOMPARE(at, QPoint(1275, 715));
}

void TestScreenResizeX11::grow()
{
    QVERIFY(resizeScreen(QSize(1920, 1200)));
    checkScreen(QSize(1920, 1200));

    // The new area is read and searched, by both threads (each thread's shared memory grows).
    const QRect where(1890, 1170, 30, 30);
    const auto spot = marker(where, qRgb(20, 240, 60));
    QVERIFY(spot->isShown());
    const QColor shown = markerColour(qRgb(20, 240, 60));
    FindColorData colour;
    colour.colour = StoredColor::fromQColor(shown);
    colour.tolerance = 1;
    QPoint onMain, onWorker;
    QImage wholeOnWorker;
    QVERIFY(findColorOnScreen(&colour, &onMain));
    m_worker->run([&] {
        findColorOnScreen(&colour, &onWorker);
        wholeOnWorker = platform::screen().grab();
    });
    QCOMPARE(onMain, where.topLeft());
    QCOMPARE(onWorker, where.topLeft());
    QCOMPARE(platform::screen().grab().pixelColor(1919, 1199), shown);
    QCOMPARE(wholeOnWorker.pixelColor(1919, 1199), shown);
}

QTEST_MAIN(TestScreenResizeX11)
#include "test_screen_resize_x11.moc"
