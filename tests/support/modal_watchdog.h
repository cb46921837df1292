#pragma once

// Fails a test within seconds when a modal box nobody waits for comes up while a driver waits,
// instead of letting the box's own modal run block the test until QtTest's watchdog kills it.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testsupport {

// How long a test waits for a modal box to come, and expects one it answered to go: far beyond
// what a start under the sanitizers on a busy machine takes.
constexpr int kBoxWaitMs = 30000;

// The box's title and the texts of its labels, for a failure message.
QString describeBox(const QWidget *box);

// While it lives, every visible modal top-level window that no live watchdog expects and that
// stays up for graceMs fails the current test, naming its title and text, and is closed so the
// test goes on. Watchdogs nest: what any of them expects is expected.
class ModalWatchdog
{
public:
    using Expected = std::function<bool(QWidget *)>;
    explicit ModalWatchdog(Expected expected = {}, int graceMs = 3000);
    explicit ModalWatchdog(QWidget *expected, int graceMs = 3000);
    ~ModalWatchdog();
    ModalWatchdog(const ModalWatchdog &) = delete;
    ModalWatchdog &operator=(const ModalWatchdog &) = delete;

    void expect(QWidget *box) { m_boxes << box; }
    // What this watchdog failed on (empty while nothing came).
    QStringList caught() const { return m_caught; }

private:
    bool expects(QWidget *w) const;
    void check();

    Expected m_expected;
    QList<QPointer<QWidget>> m_boxes;
    int m_graceMs;
    QTimer m_timer;
    QStringList m_caught;
};

// Acts on the next visible modal box that `matches` once it is the active modal widget, from a
// timer, since the box's own modal run holds the test meanwhile. Until the box comes, while
// `act` runs, and after that while the answered box stays up, up to kBoxWaitMs, a watchdog
// expects it; an answered box still up then, and any other modal box, is caught by the
// watchdogs as usual. With an owner the watch ends with it even when no box came; without, it
// lasts until a box came and went. The record says whether the box came.
std::shared_ptr<bool> answerNextBox(std::function<bool(QWidget *)> matches,
    std::function<void(QWidget *)> act, QObject *owner = nullptr);

template <class T> std::shared_ptr<bool> answerNextBox(std::function<void(T *)> act, QObject *owner = nullptr)
{
    return answerNextBox([](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
        [act](QWidget *w) { act(static_cast<T *>(w)); }, owner);
}

} // namespace testsupport
