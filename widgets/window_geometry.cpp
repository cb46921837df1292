/*
 * Decides where windows go using plain rectangle arithmetic over lists of screen rectangles, with
 * thin wrappers that read Qt's screens and move real widgets. clampInto is the base step;
 * screenNearest and screenHoldingMost pick a screen with it, and keepOnParentScreen combines them.
 * keepOnScreenOf applies that to frame geometry on the screens' available areas, and centreOver
 * centres by the "shown part" property before doing the same.
 */
#include "widgets/window_geometry.h"

#include "platform/window_start_state.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace desktop {

QList<QRect> screenRects()
{
    QList<QRect> out;
    for (const QScreen *s : QGuiApplication::screens())
        out.append(s->geometry());
    return out;
}

QPoint keepTopEdgeOnScreen(const QRect &window, const QList<QRect> &screens)
{
    // The screens the window stands over; if it stands beside them all, every screen counts.
    int top = INT_MAX;
    // Only screens that overlap the window horizontally count; with screens (0,0,1920x1080) and
    // (1920,-200,1280x1024), a window at x 100 and y -50 comes down to y 0.
    for (const QRect &s : screens)
        if (s.left() <= window.right() && window.left() <= s.right())
            top = std::min(top, s.top());
    if (top == INT_MAX)
        for (const QRect &s : screens)
            top = std::min(top, s.top());
    if (top == INT_MAX || window.top() >= top)
        return window.topLeft();
    return QPoint(window.left(), top);
}

QPoint clampInto(QPoint topLeft, QSize size, const QRect &area)
{
    // min runs before max, so an area narrower than the size puts the left edge at area.left():
    // for width 2000 in 0..1919, min gives -80 and max gives 0.
    const int x = std::max(area.left(), std::min(topLeft.x(), area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(topLeft.y(), area.top() + area.height() - size.height()));
    return QPoint(x, y);
}

QRect screenNearest(QPoint p, const QList<QRect> &screens)
{
    QRect best;
    qint64 bestDistance = LLONG_MAX;
    for (const QRect &s : screens) {
        // Clamping a 1x1 rect gives the screen's nearest point to p, so p on a screen has distance
        // 0.
        const QPoint inside = clampInto(p, QSize(1, 1), s);
        const qint64 dx = p.x() - inside.x(), dy = p.y() - inside.y();
        const qint64 d = dx * dx + dy * dy;
        // Strictly less: on a tie the earlier screen in the list wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

QRect screenHoldingMost(const QRect &r, const QList<QRect> &screens)
{
    QRect best;
    qint64 bestArea = 0;
    for (const QRect &s : screens) {
        const QRect common = s.intersected(r);
        const qint64 area = qint64(common.width()) * common.height();
        // When the rectangle overlaps no screen every area is 0, best stays null, and the nearest
        // screen to its centre decides.
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best.isNull() ? screenNearest(r.center(), screens) : best;
}

QPoint keepOnParentScreen(const QRect &window, const QRect &parent, const QList<QRect> &screens)
{
    const QRect screen = screenHoldingMost(parent, screens);
    if (screen.isNull())
        return window.topLeft();
    return clampInto(window.topLeft(), window.size(), screen);
}

QList<QRect> availableScreenRects()
{
    QList<QRect> out;
    for (const QScreen *s : QGuiApplication::screens())
        out.append(s->availableGeometry());
    return out;
}

void keepOnScreenOf(QWidget *window, const QWidget *over)
{
    if (!window)
        return;
    const QWidget *reference = over ? over->window() : nullptr;
    const QRect frame = window->frameGeometry();
    // Without a distinct reference window the window's own frame chooses the screen.
    const QRect parent = reference && reference != window ? reference->frameGeometry() : frame;
    const QPoint kept = keepOnParentScreen(frame, parent, availableScreenRects());
    // The correction is added to pos() rather than moving to kept directly, so the shift of the
    // frame carries over unchanged.
    if (kept != frame.topLeft())
        window->move(window->pos() + (kept - frame.topLeft()));
}

namespace {

constexpr char kShownPart[] = "plenvoShownPart";

QRect visibleArea(const QWidget *w)
{
    // An unset or invalid property falls back to the whole widget.
    const QRect part = w->property(kShownPart).toRect();
    return part.isValid() ? part : w->rect();
}

} // namespace

void setShownPart(QWidget *window, const QRect &part)
{
    window->setProperty(kShownPart, part);
}

void centreOver(QWidget *window, const QWidget *over)
{
    if (!window || !over)
        return;
    // Where the X server has it: the toolkit may not have heard of the window manager's last move.
    const QWidget *top = over->window();
    const QPoint origin = platform::windowOrigin(top->internalWinId()).value_or(top->mapToGlobal(QPoint()));
    const QPoint centre = origin + over->mapTo(top, visibleArea(over).center());
    // With the shown centre of over at (400,300) and the window's shown centre at (150,100), the
    // window moves to (250,200).
    window->move(centre - visibleArea(window).center());
    keepOnScreenOf(window, over);
}

} // namespace desktop
