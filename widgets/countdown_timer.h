#pragma once

#include <QElapsedTimer>
#include <QTimer>

// A repeating timer for countdowns: tick k comes k intervals after start() on the monotonic
// clock, each armed as a precise single shot. A plain repeating QTimer is coarse (up to 5 % of
// its interval off on each tick) and counts every tick from the last, so a 5 s countdown may
// end some hundred ms early or late; here lateness of one tick does not add up.
// start(ms) and start() hide QTimer's: call them on this type.
class CountdownTimer : public QTimer
{
    Q_OBJECT
public:
    explicit CountdownTimer(QObject *parent = nullptr);

    // Ticks every intervalMs from now on, until stop().
    void start(int intervalMs);
    // Ticks with the interval last given, from now on.
    void start();

private:
    void armNext();

    QElapsedTimer m_origin;
    qint64 m_ticks = 0;
    int m_intervalMs = 0;
};
