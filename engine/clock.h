#pragma once

#include <QDateTime>
#include <QObject>

#include <memory>

namespace engine {

// Where the engine's waits read the time. Waits in milliseconds to hours follow the monotonic
// reading; waits in days and months follow the local calendar (now()). Tests install a
// FakeClock to cross midnight or wait out months without waiting.
class Clock : public QObject
{
    Q_OBJECT
public:
    ~Clock() override = default;

    // Local date and time.
    virtual QDateTime now() const;
    // Milliseconds on a clock that never goes back (not the time of day).
    virtual qint64 monotonicMs() const;

signals:
    // The time moved other than by running (a fake clock was advanced): waits re-check their
    // deadlines. The real clock never emits it.
    void jumped();
};

// The process-wide clock: the real one unless a test installed another.
Clock &clock();
// Installs a replacement (tests); nullptr returns to the real clock. Returns the old one.
// Install it before the waits that should follow it are created.
std::unique_ptr<Clock> setClock(std::unique_ptr<Clock> replacement);

} // namespace engine
