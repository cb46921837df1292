#pragma once

#include "platform/input.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <mutex>

namespace platform {

// Records what it was asked to do, for tests of the logic above the input layer.
class FakeInput : public Input
{
public:
    struct Action
    {
        enum Kind { Move, Press, Release, Wheel, KeyDown, KeyUp };
        Kind kind;
        QPoint pos; // Move: the target; others: the cursor at the time
        MouseButton button = MouseButton::Left;
        int value = 0; // Wheel: delta; keys: the virtual key
        bool horizontal = false;
        // Whether the thread that sent it had been asked to stop (QThread::requestInterruption)
        // by then; not compared.
        bool afterStop = false;
        bool operator==(const Action &o) const;
    };

    explicit FakeInput(QSize screen = QSize(1920, 1080));

    bool moveTo(QPoint pos) override;
    bool press(MouseButton button) override;
    bool release(MouseButton button) override;
    bool wheel(int delta, bool horizontal = false) override;
    bool keyDown(int vk) override;
    bool keyUp(int vk) override;
    QPoint cursorPos() override;
    QSize screenSize() override;
    void releaseOwned(InputOwner owner) override;
    void releaseAll() override;
    bool isHeld(MouseButton button) const override;
    bool isKeyHeld(int vk) const override;

    QList<Action> actions() const;
    int actionCount() const;
    void clearActions();

private:
    struct Holdings
    {
        QSet<int> buttons;
        QSet<int> keys;
    };

    void record(Action a);
    // With m_mutex held: records the releases of `released` that no owner in m_held holds.
    void recordReleases(const QList<Holdings> &released);

    mutable std::mutex m_mutex;
    QSize m_screen;
    QPoint m_cursor;
    QList<Action> m_actions;
    QHash<InputOwner, Holdings> m_held;
};

} // namespace platform
