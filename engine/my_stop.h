#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <optional>

// The deadline of a delay pair (unit, value) counted from `from`: milliseconds to hours add
// elapsed time, days and months move the calendar date and keep the time of day, a pause
// (unit 6) is one month away, an unknown unit is `from` itself.
QDateTime delayDeadline(quint8 unit, qint32 value, const QDateTime &from);
// The same from the engine clock's present.
QDateTime delayDeadline(quint8 unit, qint32 value);
// Milliseconds from the engine clock's present to the deadline; zero or negative once it has
// passed. Whatever day the deadline falls on.
qint64 msecsUntil(const QDateTime &deadline);
// The length of a delay pair in milliseconds from now (64 bits: months of milliseconds fit);
// none for a pause, which never ends.
std::optional<qint64> delayLength(quint8 unit, qint32 value);

// The after-step delay: waits for a delay pair and then emits delayedSignalse() once, always
// from the event loop of the thread it lives on (never from inside the constructor, so the
// owner can connect after constructing it). The shortest wait is 1 ms: a value of 0, a
// negative value or a deadline already passed ends on the next pass of the event loop.
//
// Units 0-3 wait a monotonic duration, so a wait across midnight or a change of the
// wall-clock time ends on time; units 4 (days) and 5 (months) end at the calendar deadline;
// 6 (pause) never ends, only the end of the run removes it. Long waits run in timer rounds
// and re-check the engine clock at each round.
class MyStop : public QObject
{
    Q_OBJECT
public:
    MyStop(quint8 unit, qint32 value, QObject *parent = nullptr);
    // A wait of a length already computed (the random wait draws one).
    static MyStop *after(qint64 ms, QObject *parent = nullptr);

    bool isPause() const { return m_mode == Mode::Never; }

signals:
    void delayedSignalse();

private slots:
    void onTimeout();

private:
    enum class Mode { Monotonic, Calendar, Never };

    MyStop(Mode mode, QObject *parent);
    void startMonotonic(qint64 ms);
    qint64 remainingMs() const;
    void arm();

    Mode m_mode;
    qint64 m_monotonicDeadline = 0; // Monotonic: engine::clock().monotonicMs() at the end
    QDateTime m_calendarDeadline; // Calendar
    QTimer m_timer;
    bool m_done = false;
};
