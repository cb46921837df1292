#pragma once

#include <QString>

#include <memory>

namespace platform {

// The system clipboard's Unicode text. Callable from any thread: the X11 backend carries the
// calls to the GUI thread, where QClipboard must live.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual QString text() = 0;
    // Offers text as the clipboard's content. Returns a serial number that fetchedSince()
    // and waitFetched() compare against.
    virtual quint64 setText(const QString &text) = 0;
    // Has another client asked for the text offered under this serial (or a later one)?
    virtual bool fetchedSince(quint64 serial) const = 0;
    // Waits until another client fetched the text offered under serial, at most capMs.
    // Returns whether it was fetched. Safe on the GUI thread (keeps serving events).
    virtual bool waitFetched(quint64 serial, int capMs) = 0;
};

Clipboard &clipboard();
std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> replacement);

} // namespace platform
