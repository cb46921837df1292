#pragma once

#include <QString>

#include <memory>

namespace platform {

// The system clipboard's Unicode text. Callable from any thread: the X11 backend carries the
// calls to the GUI thread, where QClipboard must live. A call from another thread gives up
// when that thread is asked to stop (QThread::requestInterruption), so that a stop never waits
// on a GUI thread that waits for the stop (see callOnGui): text() then gives an empty text and
// setText() 0, and the clipboard is left as it was.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual QString text() = 0;
    // Offers text as the clipboard's content. Returns a serial number (never 0) that
    // fetchedSince() and waitFetched() compare against; 0 when the call was given up.
    virtual quint64 setText(const QString &text) = 0;
    // setText for a paste into the window that has the input focus now (Ctrl+V follows): only
    // a request from the client that holds the focus counts as the fetch of this text, so a
    // program that reads every new clipboard content at once (a clipboard manager) does not
    // pass for the paste. Any client counts when no focused client can be found.
    virtual quint64 offerForPaste(const QString &text) = 0;
    // Offers text without waiting for the GUI thread (it applies it when it next serves its
    // events, in order after earlier calls). For giving the user's text back at a stop.
    virtual void setTextLater(const QString &text) = 0;
    // Has the text offered under this serial (or a later one) been fetched, by any client
    // after setText() or by the focused client after offerForPaste()?
    virtual bool fetchedSince(quint64 serial) const = 0;
    // Waits until the text offered under serial was fetched, at most capMs. Returns whether
    // it was; false at once when the calling thread is asked to stop. Safe on the GUI thread
    // (keeps serving events).
    virtual bool waitFetched(quint64 serial, int capMs) = 0;
};

Clipboard &clipboard();
std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> replacement);

} // namespace platform
