#include "widgets/window_shapes.h"

#include "platform/screen.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace plenvo {

namespace {

constexpr char kPending[] = "plenvoShapePending";
constexpr char kDirty[] = "plenvoShapeDirty";
constexpr char kShape[] = "plenvoShape"; // the cut set on the X server; none while whole

// The pixels within area with alpha of at least one half, as runs per row.
QRegion paintedIn(const QImage &image, const QRect &area)
{
    QVector<QRect> runs;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int x = area.left();
        while (x <= area.right()) {
            while (x <= area.right() && qAlpha(line[x]) < 128)
                ++x;
            const int start = x;
            while (x <= area.right() && qAlpha(line[x]) >= 128)
                ++x;
            if (x > start)
                runs.append(QRect(start, y, x - start, 1));
        }
    }
    QRegion region;
    region.setRects(runs.constData(), runs.size());
    return region;
}

// What the window painted last, pixel for pixel (the cut is the X server's: the toolkit paints
// the whole window). Null when it cannot be read.
const QImage *storeImage(QWidget *w)
{
    QBackingStore *store = w->backingStore();
    const auto *image = store ? dynamic_cast<const QImage *>(store->paintDevice()) : nullptr;
    if (!image || image->size() != w->size())
        return nullptr;
    const QImage::Format f = image->format();
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32 ? image : nullptr;
}

void reshape(QWidget *w)
{
    const QRegion dirty = w->property(kDirty).value<QRegion>();
    w->setProperty(kPending, false);
    w->setProperty(kDirty, QVariant());
    if (!w->isVisible())
        return;
    const QVariant set = w->property(kShape);
    if (platform::screen().blendsWindows()) {
        if (set.isValid()) {
            platform::screen().setWindowShape(w->winId(), QRegion());
            w->setProperty(kShape, QVariant());
        }
        return;
    }
    const QImage *store = storeImage(w);
    if (!store)
        return;
    const QRect area = set.isValid() ? dirty.boundingRect() & w->rect() : w->rect();
    const QRegion before = set.value<QRegion>();
    QRegion shape = (before - area) | paintedIn(*store, area);
    // An empty shape would mean none at all: the whole window, black.
    if (shape.isEmpty())
        shape = QRegion(0, 0, 1, 1);
    if (set.isValid() && shape == before)
        return;
    platform::screen().setWindowShape(w->winId(), shape);
    w->setProperty(kShape, QVariant::fromValue(shape));
}

class WindowShapes : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Paint || !o->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(o);
        QWidget *w = widget->window();
        if (!w || !isCutWhenAlone(w))
            return false;
        const QRegion region = static_cast<QPaintEvent *>(e)->region().translated(widget->mapTo(w, QPoint()));
        w->setProperty(kDirty, QVariant::fromValue(w->property(kDirty).value<QRegion>() | region));
        // Read once the paint has reached the backing store, once for all paints of one round.
        if (!w->property(kPending).toBool()) {
            w->setProperty(kPending, true);
            QTimer::singleShot(0, w, [w] { reshape(w); });
        }
        return false;
    }
};

} // namespace

bool isCutWhenAlone(const QWidget *w)
{
    if (!w->isWindow() || !w->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    const Qt::WindowFlags flags = w->windowFlags();
    if (!(flags & Qt::FramelessWindowHint) || (flags & Qt::BypassWindowManagerHint))
        return false;
    // Menus, drop-down lists and tooltips are popups or tooltips; the tray's icon is a window
    // the tray embeds, which must answer clicks over its whole square.
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
    case Qt::SplashScreen:
        break;
    default:
        return false;
    }
    return !w->inherits("QSystemTrayIconSys");
}

void installWindowShapes()
{
    static QPointer<WindowShapes> filter;
    if (filter || !qApp)
        return;
    filter = new WindowShapes(qApp);
    qApp->installEventFilter(filter);
}

} // namespace plenvo
