#pragma once

#include "platform/clipboard.h"

#include <atomic>
#include <mutex>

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
    quint64 offerForPaste(const QString &text) override;
    void setTextLater(const QString &text) override;
    bool fetchedSince(quint64 serial) const override;
    bool waitFetched(quint64 serial, int capMs) override;

    // Called by the event filter for every request of the CLIPBOARD selection's text, with the
    // requesting window.
    void noteFetched(quint32 requestor);

private:
    quint64 offer(const QString &text, quint32 targetClient);
    // The client (its resource-id base) whose window has the input focus; 0 when none.
    quint32 focusClient() const;

    std::atomic<quint64> m_serial { 0 };
    std::atomic<quint64> m_fetched { 0 };
    std::mutex m_targetMutex;
    quint64 m_targetSerial = 0; // the offer that only m_targetClient may fetch
    quint32 m_targetClient = 0;
    quint32 m_clientMask = 0; // the bits of a resource id that name it within its client
    class Filter;
    Filter *m_filter = nullptr;
};

} // namespace platform
