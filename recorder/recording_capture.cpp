#include "recorder/recording_capture.h"

#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "platform/file_replace.h"
#include "recorder/partial_recordings.h"
#include "recorder/recorder_log.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cerrno>
#include <cstring>

RecordingCapture::RecordingCapture(const SetUpRecord *settings)
    : m_settings(settings)
{
}

RecordingCapture::~RecordingCapture()
{
    close();
}

bool RecordingCapture::open(const QString &path, bool append)
{
    close();
    const QFileInfo target(path);
    // Replacing a file the user may not change would get round its permissions.
    if (target.exists() && !target.isWritable()) {
        qCWarning(lcRecorder) << "Could not open file for writing." << path << "is not writable";
        return false;
    }
    QByteArray events;
    if (append && target.exists()) {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly)) {
            qCWarning(lcRecorder) << "Could not open file for writing." << path << old.errorString();
            return false;
        }
        events = old.readAll();
        // A last line without its line end would swallow the first new line.
        if (!events.isEmpty() && !events.endsWith('\n'))
            events += '\n';
    }
    // Unbuffered: every line is in the file as soon as it is written, so a kill loses none.
    auto file = std::make_unique<QFile>(partialrec::partialPath(path));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qCWarning(lcRecorder) << "Could not open file for writing." << path << file->errorString();
        return false;
    }
    if (target.exists())
        file->setPermissions(target.permissions());
    if (file->write(events) != events.size()) {
        qCWarning(lcRecorder) << "Could not open file for writing." << path << file->errorString();
        file->remove();
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    m_openedSize = m_written = events.size();
    m_writeFailed = m_cutShort = m_outOfSpace = false;
    return true;
}

bool RecordingCapture::close()
{
    if (!m_file)
        return true;
    std::unique_ptr<QFile> file = std::move(m_file);
    QString error = file->errorString();
    // What was written before a write failed is kept, back to its last whole line: a line
    // cut in half would be read as another event.
    m_cutShort = m_writeFailed;
    if (m_writeFailed && m_written == m_openedSize) {
        // Not one new line: the file stays as it was, an older recording in it too.
        file->remove();
        return true;
    }
    bool ok = !m_writeFailed || file->resize(m_written);
    if (!ok)
        error = file->errorString();
    ok = ok && platform::syncToDisk(*file, &error);
    file->close();
    if (!ok || !platform::replaceFile(file->fileName(), m_path, &error)) {
        qCWarning(lcRecorder) << "the recording could not be saved; the file is left as it was:" << m_path
                              << error;
        file->remove();
        return false;
    }
    return true;
}

void RecordingCapture::discard()
{
    if (!m_file)
        return;
    std::unique_ptr<QFile> file = std::move(m_file);
    m_cutShort = false;
    if (!file->remove())
        qCWarning(lcRecorder) << "the partial file of a recording that never began stays:" << file->fileName()
                              << file->errorString();
}

int RecordingCapture::eventCode(const QMouseEvent &event)
{
    const bool press = event.type() == QEvent::MouseButtonPress;
    switch (event.type()) {
    case QEvent::MouseMove: return MoveEvent;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        switch (event.button()) {
        case Qt::LeftButton: return press ? LeftDownEvent : LeftUpEvent;
        case Qt::RightButton: return press ? RightDownEvent : RightUpEvent;
        case Qt::MiddleButton: return press ? MiddleDownEvent : MiddleUpEvent;
        case Qt::BackButton: return press ? BackDownEvent : BackUpEvent;
        case Qt::ForwardButton: return press ? ForwardDownEvent : ForwardUpEvent;
        default: return -1;
        }
    default: return -1;
    }
}

void RecordingCapture::onHookMouse(QMouseEvent *event)
{
    std::unique_ptr<QMouseEvent> owned(event);
    if (m_onEvent)
        m_onEvent();
    writeMouseLine(eventCode(*event), event->globalPos(), quint32(event->timestamp()));
}

void RecordingCapture::onHookWheel(QWheelEvent *event)
{
    std::unique_ptr<QWheelEvent> owned(event);
    if (m_onEvent)
        m_onEvent();
    if (!m_settings || !m_settings->recordWheel)
        return;
    MouseEventRecord line;
    line.code = WheelEvent;
    line.wheelDelta = event->angleDelta().y();
    const QPoint pos = event->globalPosition().toPoint();
    line.x = pos.x();
    line.y = pos.y();
    // A fixed interval applies to mouse lines only.
    line.delay = takeDelay(quint32(event->timestamp()));
    writeLine(MyDefine::formatRecordLine(line));
}

bool RecordingCapture::acceptsEvent(int code) const
{
    if (!m_settings)
        return false;
    switch (code) {
    case LeftDownEvent:
    case ForwardDownEvent:
    case LeftUpEvent:
    case RightDownEvent:
    case ForwardUpEvent:
    case RightUpEvent:
    case MiddleDownEvent:
    case MiddleUpEvent:
    case BackDownEvent:
    case BackUpEvent: return m_settings->recordClicks;
    case MoveEvent: return m_settings->recordMoves;
    default: return false;
    }
}

void RecordingCapture::writeMouseLine(int code, QPoint position, quint32 time)
{
    // A refused event leaves the clock alone: the next line's delay covers it too.
    if (!acceptsEvent(code))
        return;
    MouseEventRecord line;
    line.code = code;
    line.x = position.x();
    line.y = position.y();
    line.delay = takeDelay(time);
    if (!m_settings->keepIntervals)
        line.delay = m_settings->fixedDelayMs;
    writeLine(MyDefine::formatRecordLine(line));
}

int RecordingCapture::takeDelay(quint32 time)
{
    // Server time wraps after 2^32 ms; the difference does not care. An event stamped before
    // the start (it was on its way when recording began) counts as at the start.
    const qint32 delay = qint32(time - m_lastEventTime);
    if (delay < 0)
        return 0;
    m_lastEventTime = time;
    return delay;
}

void RecordingCapture::writeLine(const QString &line)
{
    // After a failed write nothing more goes in: the file holds the events up to it, no gap.
    if (!m_file || m_writeFailed)
        return;
    const QByteArray bytes = line.toLatin1() + '\n';
    const qint64 written = m_file->write(bytes);
    if (written == bytes.size()) {
        m_written += written;
        return;
    }
    const int error = errno;
    m_writeFailed = true;
    m_outOfSpace = error == ENOSPC || error == EFBIG || error == EDQUOT
        || m_file->error() == QFileDevice::ResourceError;
    qCWarning(lcRecorder) << "writing the recording failed:" << m_path << m_file->errorString()
                          << std::strerror(error);
    if (m_onWriteFailed)
        m_onWriteFailed();
}
