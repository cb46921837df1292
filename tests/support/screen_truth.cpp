#include "support/screen_truth.h"

#include "platform/screen.h"
#include "platform/x11_display.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

#include <algorithm>

namespace testsupport {

namespace {

QImage grabRoot(const QRect &area)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The desktop beneath this process's windows, taken from the screen as each window is about to
// be mapped, where no window of this process lies or lay a moment ago (a compositor may still
// show a window that was just hidden).
class Desk : public QObject
{
public:
    using QObject::QObject;
    QImage image;
    QRegion known;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if ((e->type() != QEvent::Show && e->type() != QEvent::Hide) || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (!w->isWindow())
            return false;
        if (e->type() == QEvent::Hide)
            m_hidden.append({ w->frameGeometry(), QDeadlineTimer(1500) });
        else if (!e->spontaneous() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            update(w);
        return false;
    }

private:
    void update(QWidget *shown)
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect all(QPoint(), screen->size());
        QRegion free(all);
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t != shown && t->isVisible())
                free -= t->frameGeometry();
        m_hidden.erase(std::remove_if(m_hidden.begin(), m_hidden.end(),
                           [](const QPair<QRect, QDeadlineTimer> &h) { return h.second.hasExpired(); }),
            m_hidden.end());
        for (const auto &h : qAsConst(m_hidden))
            free -= h.first;
        if (free.isEmpty())
            return;
        if (image.size() != all.size()) {
            image = QImage(all.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
        }
        QPainter p(&image);
        p.setClipRegion(free);
        p.drawImage(QPoint(), grabRoot(all));
        known |= free;
    }

    QVector<QPair<QRect, QDeadlineTimer>> m_hidden;
};

Desk *g_desk = nullptr;

void watchDesk()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        g_desk = new Desk(qApp);
        qApp->installEventFilter(g_desk);
    }
}

constexpr int kEither = 128; // a pixel of Expected::blended that is not compared

struct Layer
{
    QImage image; // premultiplied: translucent pixels blend
    bool translucent = false;
    QRegion shape; // in root coordinates
    QRegion either; // in root coordinates: may show as they are or be cut away
    QPoint origin;
};

// Errors from windows that vanish meanwhile are expected here.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// This process's viewable top-level windows as the X server stacks them, bottom first, each
// where the server has it and within its X shape.
QVector<Layer> stackedWindows()
{
    QVector<Layer> out;
    Display *dpy = platform::threadDisplay();
    if (!dpy)
        return out;
    const Window root = DefaultRootWindow(dpy);
    auto previous = XSetErrorHandler(ignoreErrors);
    XSync(dpy, False);
    auto parentOf = [dpy](Window w) {
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &rootReturn, &parent, &children, &count))
            return Window(0);
        if (children)
            XFree(children);
        return parent;
    };
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    XQueryTree(dpy, root, &rootReturn, &parent, &children, &count);
    const QVector<Window> stack(children, children + count);
    if (children)
        XFree(children);

    const bool compositing = platform::screen().blendsWindows();
    QVector<QPair<int, Layer>> found;
    for (QWidget *t : QApplication::topLevelWidgets()) {
        // The platform window's: the toolkit may have made the window anew (a tooltip moved to
        // another screen widget), leaving the widget's own id stale.
        const Window id = t->isVisible() && t->windowHandle() ? Window(t->windowHandle()->winId()) : 0;
        XWindowAttributes attributes;
        if (!id || !XGetWindowAttributes(dpy, id, &attributes) || attributes.map_state != IsViewable)
            continue;
        Window top = id; // the root's child holding it: a window manager's frame, or itself
        for (Window p = parentOf(top); p && p != root; p = parentOf(top))
            top = p;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, id, root, 0, 0, &x, &y, &child);
        Layer layer;
        layer.origin = QPoint(x, y);
        for (const QRect &r : boundingShape(id))
            layer.shape |= r.translated(layer.origin);
        layer.image = t->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        layer.translucent = t->testAttribute(Qt::WA_TranslucentBackground);
        if (layer.translucent && !compositing) {
            // With nothing to blend, the X server shows a translucent window's pixels as they
            // are: what it paints at least half opaque may show so; anything fainter must be
            // cut away, or it shows as a black band.
            // The cut is made from the window's backing store, whose text edges may differ a
            // little from its grab(): pixels near one half may fall either way.
            QVector<QRect> near;
            for (int row = 0; row < layer.image.height(); ++row) {
                auto *line = reinterpret_cast<QRgb *>(layer.image.scanLine(row));
                for (int col = 0; col < layer.image.width(); ++col) {
                    const int alpha = qAlpha(line[col]);
                    if (alpha >= 96 && alpha < 160)
                        near.append(QRect(layer.origin.x() + col, layer.origin.y() + row, 1, 1));
                    if (alpha >= 128)
                        line[col] |= 0xff000000u;
                }
            }
            layer.either.setRects(near.constData(), near.size());
        } else if (!layer.translucent && layer.image.hasAlphaChannel()) {
            // An opaque window shows what it leaves transparent black.
            QImage opaque(layer.image.size(), QImage::Format_ARGB32_Premultiplied);
            opaque.fill(Qt::black);
            QPainter(&opaque).drawImage(0, 0, layer.image);
            layer.image = opaque;
        }
        found.append({ int(stack.indexOf(top)), layer });
    }
    XSetErrorHandler(previous);
    std::stable_sort(
        found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &f : found)
        out.append(f.second);
    return out;
}

// What the screen must show over an area: the desk with this process's windows laid over it in
// their stacking order. Where neither the desk nor a window is known, anything may show.
struct Expected
{
    QImage image;
    QRegion known;
    QImage blended; // white where a translucent window shows, kEither where anything may
};

Expected expectedOver(const QRect &area)
{
    Expected out;
    out.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::black);
    out.blended = QImage(area.size(), QImage::Format_Grayscale8);
    out.blended.fill(0);
    QPainter p(&out.image);
    if (g_desk && !g_desk->image.isNull()) {
        p.drawImage(QPoint(), g_desk->image, area);
        out.known = g_desk->known & area;
    }
    for (const Layer &layer : stackedWindows()) {
        const QRegion part = layer.shape & area;
        if (part.isEmpty())
            continue;
        p.setClipRegion(part.translated(-area.topLeft()));
        p.drawImage(layer.origin - area.topLeft(), layer.image);
        out.known |= part;
        QPainter mark(&out.blended);
        mark.setClipRegion(part.translated(-area.topLeft()));
        mark.fillRect(out.blended.rect(), layer.translucent ? Qt::white : Qt::black);
        mark.setClipRegion((layer.either & part).translated(-area.topLeft()));
        mark.fillRect(out.blended.rect(), QColor(kEither, kEither, kEither));
    }
    p.end();
    out.known.translate(-area.topLeft());
    return out;
}

struct Mismatch
{
    int count = 0;
    QPoint first;
    QRgb shown = 0;
    QRgb expected = 0;
};

// Gradients come out a step or two apart in the toolkit's pictures and on the screen; in a
// translucent window up to 20 (its text edges differ from its grab()'s); a stale patch, a black
// band or a shadow drawn black differs by far more.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

Mismatch compare(const Expected &expected, const QImage &shown, const QRect &area, const QRect &pointer)
{
    Mismatch m;
    const QRegion compared = expected.known & area;
    for (const QRect &r : compared) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto *e = reinterpret_cast<const QRgb *>(expected.image.constScanLine(y));
            const auto *s = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            const uchar *blended = expected.blended.constScanLine(y);
            for (int x = r.left(); x <= r.right(); ++x) {
                if (pointer.contains(x, y) || blended[x] == kEither || near(e[x], s[x], blended[x] ? 24 : 3))
                    continue;
                if (m.count++ == 0) {
                    m.first = QPoint(x, y);
                    m.shown = s[x];
                    m.expected = e[x];
                }
            }
        }
    }
    return m;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchDesk)

bool screenShowsWindow(QWidget *window, QString *why, int timeoutMs, int inset)
{
    QWidget *w = window->window();
    QElapsedTimer clock;
    clock.start();
    Expected expected;
    QImage shown;
    Mismatch m;
    do {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) {
            m.count = -1;
            QTest::qWait(20);
            continue;
        }
        QScreen *screen = w->windowHandle()->screen();
        const QRect frame(w->mapToGlobal(QPoint()), w->size());
        // Read the screen first: what the windows paint now must already be there.
        shown = grabRoot(frame);
        expected = expectedOver(frame);
        if (shown.size() != w->size() || (frame & screen->geometry()) != frame) {
            m.count = -1;
            QTest::qWait(20);
            continue;
        }
        const QRect pointer(QCursor::pos() - frame.topLeft() - QPoint(24, 24), QSize(48, 48));
        m = compare(expected, shown, w->rect().adjusted(inset, inset, -inset, -inset), pointer);
        if (m.count == 0) {
            // PLENVO_SCREENSHOT_DIR keeps what the screen showed, window by window.
            const QString dir = qEnvironmentVariable("PLENVO_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                static int shot = 0;
                shown.save(QDir(dir).filePath(QStringLiteral("%1-%2.png")
                                                  .arg(QString::fromLatin1(w->metaObject()->className()))
                                                  .arg(++shot, 3, 10, QLatin1Char('0'))));
            }
            return true;
        }
        QTest::qWait(30);
    } while (clock.elapsed() < timeoutMs);

    if (why) {
        if (m.count < 0) {
            const QRect at(w->mapToGlobal(QPoint()), w->size());
            *why = QStringLiteral("%1 is not wholly on the screen or not shown (at %2,%3 %4x%5)")
                       .arg(QString::fromLatin1(w->metaObject()->className()))
                       .arg(at.x())
                       .arg(at.y())
                       .arg(at.width())
                       .arg(at.height());
        } else {
            const QString base = QDir::temp().filePath(QStringLiteral("screen-truth-%1-%2")
                                                           .arg(QCoreApplication::applicationPid())
                                                           .arg(clock.msecsSinceReference()));
            expected.image.save(base + QStringLiteral("-expected.png"));
            shown.save(base + QStringLiteral("-shown.png"));
            *why = QStringLiteral(
                "%1: %2 pixels differ, first at (%3, %4): screen #%5, expected #%6; see %7-*.png")
                       .arg(QString::fromLatin1(w->metaObject()->className()))
                       .arg(m.count)
                       .arg(m.first.x())
                       .arg(m.first.y())
                       .arg(m.shown & 0xffffff, 6, 16, QLatin1Char('0'))
                       .arg(m.expected & 0xffffff, 6, 16, QLatin1Char('0'))
                       .arg(base);
        }
    }
    return false;
}

} // namespace testsupport
