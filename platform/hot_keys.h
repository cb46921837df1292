#pragma once

#include <QObject>

#include <memory>

namespace platform {

// Global hot keys: combinations that reach this program whichever window has the focus.
// A combination is Qt modifiers plus a Qt key code, as the key-capture edits store them.
class HotKeys : public QObject
{
    Q_OBJECT
public:
    enum class Result {
        Ok,
        NoKey, // the key has no keysym or no keycode on this keyboard: nothing is grabbed
        Duplicate, // an earlier id of ours holds the same combination; the first one keeps it
        Refused, // another program holds the combination
        Unavailable, // no X server
    };

    ~HotKeys() override = default;

    // Registers id for the combination, replacing what id held before. Presses, auto-repeats
    // included, arrive as activated(id) on the GUI thread.
    virtual Result registerKey(int id, Qt::KeyboardModifiers modifiers, int qtKey) = 0;
    // Releases what id holds; nothing when it holds nothing.
    virtual void unregisterKey(int id) = 0;

signals:
    void activated(int id);
};

// The process-wide instance: the X11 backend unless a test installed another one. GUI thread.
HotKeys &hotKeys();
// Installs a replacement (tests); nullptr returns to the default backend. Returns the old one.
std::unique_ptr<HotKeys> setHotKeys(std::unique_ptr<HotKeys> replacement);

const char *resultName(HotKeys::Result result);

} // namespace platform
