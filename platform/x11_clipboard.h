#pragma once

#include "platform/clipboard.h"

#include <atomic>

namespace platform {

// QClipboard on the GUI thread; calls from other threads are carried there and wait.
// An X native event filter sees when another client asks for the text we own.
class X11Clipboard : public Clipboard
{
public:
    X11Clipboard();
    ~X11Clipboard() override;

    QString text() override;
    quint64 setText(const QString &text) override;
    bool fetchedSince(quint64 serial) const override;
    bool waitFetched(quint64 serial, int capMs) override;

    // Called by the event filter for every request of the CLIPBOARD selection's text.
    void noteFetched();

private:
    std::atomic<quint64> m_serial{0};
    std::atomic<quint64> m_fetched{0};
    class Filter;
    Filter *m_filter = nullptr;
};

} // namespace platform
