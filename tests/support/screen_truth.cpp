#include "support/screen_truth.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

namespace {

struct Mismatch
{
    int count = 0;
    QPoint first;
    QRgb shown = 0;
    QRgb painted = 0;
};

// Gradients come out a step apart in the window's own picture (premultiplied) and on the screen;
// a stale patch differs by far more.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
}

// Compares the opaque pixels of `painted` with `shown`; both are the window's size.
Mismatch compare(const QImage &painted, const QImage &shown, const QRect &area, const QRect &pointer)
{
    Mismatch m;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(p[x]) != 255 || pointer.contains(x, y))
                continue;
            if (!near(p[x], s[x])) {
                if (m.count++ == 0) {
                    m.first = QPoint(x, y);
                    m.shown = s[x];
                    m.painted = p[x];
                }
            }
        }
    }
    return m;
}

} // namespace

bool screenShowsWindow(QWidget *window, QString *why, int timeoutMs, int inset)
{
    QWidget *w = window->window();
    QElapsedTimer clock;
    clock.start();
    QImage painted;
    QImage shown;
    Mismatch m;
    do {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) {
            QTest::qWait(20);
            continue;
        }
        QScreen *screen = w->windowHandle()->screen();
        const QRect frame(w->mapToGlobal(QPoint()), w->size());
        const QRect onScreen = frame & screen->geometry();
        // Read the screen first: what the window paints now must already be there.
        shown = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
        painted = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        if (shown.size() != w->size() || painted.size() != w->size() || onScreen != frame) {
            m.count = -1;
            QTest::qWait(20);
            continue;
        }
        const QRect pointer(QCursor::pos() - frame.topLeft() - QPoint(24, 24), QSize(48, 48));
        m = compare(painted, shown, w->rect().adjusted(inset, inset, -inset, -inset), pointer);
        if (m.count == 0)
            return true;
        QTest::qWait(30);
    } while (clock.elapsed() < timeoutMs);

    if (why) {
        if (m.count < 0) {
            *why = QStringLiteral("%1 is not wholly on the screen or not shown")
                       .arg(w->metaObject()->className());
        } else {
            const QString base = QDir::temp().filePath(QStringLiteral("screen-truth-%1-%2")
                                                           .arg(QCoreApplication::applicationPid())
                                                           .arg(clock.msecsSinceReference()));
            painted.save(base + QStringLiteral("-painted.png"));
            shown.save(base + QStringLiteral("-shown.png"));
            *why = QStringLiteral("%1: %2 pixels differ, first at (%3, %4): screen #%5, window #%6; see %7-*.png")
                       .arg(QString::fromLatin1(w->metaObject()->className()))
                       .arg(m.count)
                       .arg(m.first.x())
                       .arg(m.first.y())
                       .arg(m.shown & 0xffffff, 6, 16, QLatin1Char('0'))
                       .arg(m.painted & 0xffffff, 6, 16, QLatin1Char('0'))
                       .arg(base);
        }
    }
    return false;
}

} // namespace testsupport
