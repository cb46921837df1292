#pragma once

#include "widgets/countdown_timer.h"
#include "widgets/mouse_widget.h"

#include <QLabel>
#include <QList>
#include <QRect>
#include <QTimer>

// The floating status ball: a small always-on-top window with a blue disc (logo, or a counter)
// and a white pill with a status text. It counts seconds up or down, can be dragged, docks to
// the nearest edge of the desktop, and reports a double click through doubleChlide().
class sphere : public MyWidget
{
    Q_OBJECT
public:
    enum Mode { Idle = 0, CountDown = -1, CountDownPlain = -2, CountUp = 1 };
    static constexpr int kWidth = 105;
    static constexpr int kHeight = 48;
    static constexpr int kBottomMargin = 50;

    explicit sphere(QWidget *parent = nullptr);

    // mode: 0 idle, -1 count down from start (time format), -2 count down from start (plain
    // number), 1 count up from 0; intervalMs is the tick (1000 for seconds).
    void setStatus(int mode, const QString &text, int start, int intervalMs);

    // 59 -> "59", 75 -> "1:15", 65 -> "1:5", 3725 -> "1:2" (hours and minutes past an hour).
    static QString formatSeconds(int s);
    // Where a ball at `ball` docks on a desktop of these screens.
    static QPoint dockTarget(const QRect &ball, const QList<QRect> &screens);

    QLabel counterLabel; // the 32 x 32 blue disc
    QLabel textLabel; // the white pill: the status text, made smaller or cut short to fit in it
    QString statusText; // the whole status text (also the pill's tool tip when cut short)
    CountdownTimer tickTimer; // the count, on the monotonic clock
    QTimer dockTimer;
    int counter = 0;
    int mode = Idle;

signals:
    void doubleChlide();

public slots:
    void dockToEdge();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void onTick();
    void showIdle();
    void showText(const QString &text);

    QPoint m_grabOffset;
    bool m_dragging = false;
    QPoint m_pressPos;
};
