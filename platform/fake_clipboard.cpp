/*
 * Keeps the text, history, a serial count and the last fetched serial under one mutex. setText
 * bumps the serial and, with autoFetch, marks it fetched at once; simulateFetch marks the current
 * serial fetched later. offerForPaste and setTextLater are plain setText calls.
 */
#include "platform/fake_clipboard.h"

#include <QDeadlineTimer>
#include <QThread>

namespace platform {

FakeClipboard::FakeClipboard(bool autoFetch)
    : m_autoFetch(autoFetch)
{
}

QString FakeClipboard::text()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

quint64 FakeClipboard::setText(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
    m_history.append(text);
    // The serial starts at 0, so the first text gets 1 and a returned serial is never 0.
    ++m_serial;
    if (m_autoFetch)
        m_fetched = m_serial;
    return m_serial;
}

quint64 FakeClipboard::offerForPaste(const QString &text)
{
    return setText(text);
}

void FakeClipboard::setTextLater(const QString &text)
{
    setText(text);
}

bool FakeClipboard::fetchedSince(quint64 serial) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compared with >=, so a fetch of serial 3 also answers a wait on serial 2.
    return m_fetched >= serial;
}

bool FakeClipboard::waitFetched(quint64 serial, int capMs)
{
    QDeadlineTimer deadline(capMs);
    while (!fetchedSince(serial)) {
        if (deadline.hasExpired() || QThread::currentThread()->isInterruptionRequested())
            return false;
        QThread::msleep(1);
    }
    return true;
}

void FakeClipboard::simulateFetch()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fetched = m_serial;
}

QStringList FakeClipboard::history() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_history;
}

} // namespace platform
