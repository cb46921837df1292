#pragma once

#include "app/click_schedule.h"
#include "platform/input.h"

#include <QPoint>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

// One auto-click run, read from the page's form when clicking starts.
struct ClickRun
{
    platform::MouseButton button = platform::MouseButton::Left;
    int clicksPerAction = 1; // 2 for a double click
    bool followCursor = true; // click wherever the cursor is at each tick
    QPoint point; // the fixed point otherwise
    qint64 intervalMs = 100;
    int stopMode = 0; // 0 endless, 1 after clickLimit actions, 2 after runMs
    qint64 clickLimit = 0;
    qint64 runMs = 0;
};

// Clicks on its own thread on a monotonic schedule: the first action one interval after the
// start, each press held for pressMs on this thread (the GUI thread never sleeps). Input goes
// through the platform layer. A stop request is noticed within a millisecond, also in the middle
// of a hold, and the button is let go before the thread ends.
class ClickWorker : public QThread
{
    Q_OBJECT
public:
    ClickWorker(const ClickRun &run, const ClickSettings &settings, QObject *parent = nullptr);
    ~ClickWorker() override;

    // Settings accepted during a run take effect at the next tick. Any thread.
    void setSettings(const ClickSettings &settings);
    // Any thread; the thread ends soon after.
    void requestStop();
    // Click actions done so far (a double click is one action).
    qint64 actions() const { return m_actions.load(); }

signals:
    // The run reached its count or time limit and ended by itself.
    void limitReached();

protected:
    void run() override;

private:
    using Clock = std::chrono::steady_clock;

    qint64 nowUs() const;
    // Waits until the time (µs since the start); false when a stop was requested.
    bool waitUntil(qint64 us);
    bool clickAction(qint64 dueUs, const ClickSettings &s);

    const ClickRun m_run;
    Clock::time_point m_origin;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    ClickSettings m_settings;
    std::atomic<qint64> m_actions { 0 };
};
