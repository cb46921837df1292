#pragma once

#include <QList>

typedef struct _XDisplay Display;

namespace testsupport {

// A second X client of its own (its own connection, like another program on the desktop):
// it can hold key grabs and own a small focused window that records the keys typed into it.
class OtherXClient
{
public:
    OtherXClient();
    ~OtherXClient();
    OtherXClient(const OtherXClient &) = delete;
    OtherXClient &operator=(const OtherXClient &) = delete;

    bool isOpen() const { return m_dpy != nullptr; }

    // Grabs the combination (X modifier mask, keysym) on the root window; false when refused.
    bool grabKey(unsigned modifiers, unsigned long keysym);
    // Maps a window, waits until it is viewable and gives it the keyboard focus.
    bool showFocusedWindow();
    unsigned long window() const { return m_window; }
    // Keysyms of the key presses the window received, waiting up to timeoutMs for at least n.
    QList<unsigned long> keyPresses(int n, int timeoutMs);

private:
    Display *m_dpy = nullptr;
    unsigned long m_window = 0;
    QList<unsigned long> m_presses;
};

} // namespace testsupport
