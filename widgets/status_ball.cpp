#include "widgets/status_ball.h"

#include "widgets/window_geometry.h"

#include <QMouseEvent>

namespace {

const char *const kLogo = ":/title/photo/title/logol.png";
const QString kIdleText = QStringLiteral("Tavrin鼠标");

// The pill's text starts right of the disc.
constexpr int kPillPadding = 30;

QString textSheet(int px)
{
    return QStringLiteral("QWidget{ border: 0px solid #8f8f91;border-radius: 16px;background-color: #ffffff;"
                          "padding-left:%2px;font: %1px \"黑体\";color: #000000;}")
        .arg(px)
        .arg(kPillPadding);
}

} // namespace

sphere::sphere(QWidget *parent)
    : MyWidget(1, parent)
    , counterLabel(this)
    , textLabel(this)
    , tickTimer(this)
    , dockTimer(this)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    setFixedSize(kWidth, kHeight);
    tickTimer.setObjectName(QStringLiteral("tickTimer"));
    dockTimer.setObjectName(QStringLiteral("dockTimer"));
    dockTimer.setSingleShot(true);

    textLabel.setGeometry(0, 0, 105, 32);
    showText(QStringLiteral("录制中"));
    textLabel.setAlignment(Qt::AlignCenter);

    // The disc sits over the left end of the pill, which the pill's padding leaves free.
    counterLabel.setGeometry(0, 0, 32, 32);
    counterLabel.raise();
    counterLabel.setStyleSheet(
        QStringLiteral("QWidget{ border: 0px solid #8f8f91;border-radius: 16px;"
                       "background-color: #3670F7;font: 10px \"黑体\";color: #000000;}"));
    counterLabel.setAlignment(Qt::AlignCenter);
    showIdle();

    connect(&tickTimer, &QTimer::timeout, this, &sphere::onTick);
    connect(&dockTimer, &QTimer::timeout, this, &sphere::dockToEdge);
    connect(this, &MyWidget::mouseLeave, this, [this] { dockTimer.start(100); });
    connect(this, &MyWidget::mouseEntered, &dockTimer, &QTimer::stop);
    // Any double click counts, wherever the ball stands.
    connect(this, &MyWidget::doubleClicked, this, &sphere::doubleChlide);

    setStatus(Idle, kIdleText, 0, 1000);
}

void sphere::showIdle()
{
    counterLabel.clear();
    counterLabel.setPixmap(
        QPixmap(QString::fromLatin1(kLogo)).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void sphere::showText(const QString &text)
{
    // Longer than 10 characters: 8 px. Whatever does not fit in the pill at its size is drawn
    // smaller, down to 8 px, and cut short with an ellipsis below that: between the disc and
    // the pill's round right end.
    constexpr int kSmallPx = 8;
    constexpr int kRoundEnd = 6;
    int px = text.size() > 10 ? kSmallPx : 14;
    textLabel.setStyleSheet(textSheet(px));
    textLabel.ensurePolished();
    const int room = textLabel.width() - kPillPadding - kRoundEnd;
    QFont font = textLabel.font();
    const auto widthAt = [&](int size) {
        font.setPixelSize(size);
        return QFontMetrics(font).horizontalAdvance(text);
    };
    while (px > kSmallPx && widthAt(px) > room)
        --px;
    if (px != 14 && px != kSmallPx)
        textLabel.setStyleSheet(textSheet(px));
    font.setPixelSize(px);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
    statusText = text;
    textLabel.setText(shown);
    textLabel.setToolTip(shown == text ? QString() : text);
}

void sphere::setStatus(int newMode, const QString &text, int start, int intervalMs)
{
    mode = newMode;
    showText(text);
    counterLabel.clear();
    if (mode < 0) {
        counter = start;
        counterLabel.setText(formatSeconds(counter));
        tickTimer.start(intervalMs);
    } else if (mode > 0) {
        counter = 0;
        counterLabel.setText(formatSeconds(0));
        tickTimer.start(intervalMs);
    }
    if (mode != Idle) {
        dockTimer.start(10000);
    } else {
        tickTimer.stop();
        showIdle();
    }
}

void sphere::onTick()
{
    switch (mode) {
    case CountDown:
        --counter;
        counterLabel.setText(formatSeconds(counter));
        if (counter <= 0) {
            showIdle();
            showText(kIdleText);
            tickTimer.stop();
        }
        break;
    case CountDownPlain:
        --counter;
        counterLabel.setText(QString::number(counter));
        break;
    case CountUp:
        ++counter;
        counterLabel.setText(formatSeconds(counter));
        break;
    default: break;
    }
}

QString sphere::formatSeconds(int s)
{
    if (s < 60)
        return QString::number(s);
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1:%2").arg(s / 3600).arg((s % 3600) / 60);
}

QPoint sphere::dockTarget(const QRect &ball, const QList<QRect> &screens)
{
    const QRect desk = desktop::unitedRect(screens);
    if (desk.isNull())
        return ball.topLeft();
    const int w = ball.width(), h = ball.height();
    const int W = desk.width(), H = desk.height();
    const QPoint p = ball.topLeft() - desk.topLeft();

    const bool left = p.x() < W - p.x();
    const int sideX = left ? 0 : W;
    const int e = left ? p.x() : W - p.x();
    QPoint target = p.y() > e ? QPoint(sideX, p.y()) : QPoint(p.x(), 0);
    if (target.y() > H - kBottomMargin - h)
        target.setY(H - kBottomMargin - h);
    if (target.x() > W - w)
        target.setX(W - w);
    target += desk.topLeft();

    // Screens of different sizes leave parts of the bounding rectangle on no screen: keep the
    // ball on the screen nearest to where it would go, with the same bottom margin.
    const QRect screen = desktop::screenNearest(QRect(target, ball.size()).center(), screens);
    const QRect usable(screen.left(), screen.top(), screen.width(), screen.height() - kBottomMargin);
    return desktop::clampInto(target, ball.size(), usable);
}

void sphere::dockToEdge()
{
    dockTimer.stop();
    move(dockTarget(geometry(), desktop::screenRects()));
}

void sphere::showEvent(QShowEvent *e)
{
    // Opens where it docks from the desktop's bottom right corner, not at the corner itself: a
    // window manager taking the new window over reports passing places meanwhile (and pulls a
    // window at the corner just onto the screen), so a dock that comes then can leave it there.
    const QList<QRect> screens = desktop::screenRects();
    const QRect desk = desktop::unitedRect(screens);
    move(dockTarget(QRect(desk.topLeft() + QPoint(desk.width(), desk.height()), size()), screens));
    MyWidget::showEvent(e);
    dockTimer.start(10);
}

void sphere::mousePressEvent(QMouseEvent *e)
{
    m_pressPos = pos();
    m_dragging = true;
    m_grabOffset = e->globalPos() - pos();
}

void sphere::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging)
        move(e->globalPos() - m_grabOffset);
}

void sphere::mouseReleaseEvent(QMouseEvent *)
{
    if (pos() == m_pressPos)
        emit clicked(QPoint(0, 0));
    m_dragging = false;
    m_grabOffset = QPoint();
}
