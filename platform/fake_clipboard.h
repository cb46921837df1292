#pragma once

#include "platform/clipboard.h"

#include <QStringList>

#include <mutex>

namespace platform {

// Clipboard of one process's memory. With autoFetch, every offered text counts as fetched at
// once (a target that pastes immediately); otherwise the test calls simulateFetch().
class FakeClipboard : public Clipboard
{
public:
    explicit FakeClipboard(bool autoFetch = true);

    QString text() override;
    quint64 setText(const QString &text) override;
    quint64 offerForPaste(const QString &text) override;
    void setTextLater(const QString &text) override;
    bool fetchedSince(quint64 serial) const override;
    bool waitFetched(quint64 serial, int capMs) override;

    void simulateFetch();
    // Every text offered so far, in order.
    QStringList history() const;

private:
    mutable std::mutex m_mutex;
    bool m_autoFetch;
    QString m_text;
    quint64 m_serial = 0;
    quint64 m_fetched = 0;
    QStringList m_history;
};

} // namespace platform
