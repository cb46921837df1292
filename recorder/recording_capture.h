#pragma once

#include <QFile>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

struct SetUpRecord;
class QMouseEvent;
class QWheelEvent;

// Writes the events of the global mouse hook into a recording file, one line each, filtered
// by the recording switches of the settings record. Delays are differences of the events' own
// timestamps, so they neither depend on when the GUI thread got round to an event nor on the
// time of day.
//
// The lines go, as they happen and unbuffered, into a partial file beside the target
// (partialrec::partialPath), which replaces the target in one step when the recording is
// closed: until then the old file stays whole, and a kill or a lost display costs nothing that
// was written (the next start keeps the partial file, partialrec::keepLeftBehind).
class RecordingCapture
{
public:
    // settings is the main window's record (not owned); it is read at every event.
    explicit RecordingCapture(const SetUpRecord *settings);
    ~RecordingCapture();

    // Called first for every event (the page hides its account menu there).
    void setEventCallback(std::function<void()> callback) { m_onEvent = std::move(callback); }
    // Called once when a line could not be written (a full disk): nothing more is written.
    void setWriteFailedCallback(std::function<void()> callback) { m_onWriteFailed = std::move(callback); }

    // Opens the recording target: with append the new lines follow the file's events, else
    // they replace them. False (with a diagnostic) when the file cannot be written, e.g. its
    // folder does not exist; nothing is changed then.
    bool open(const QString &path, bool append);
    bool isOpen() const { return m_file != nullptr; }
    QString path() const { return m_path; }
    // The recording begins: the first line's delay counts from time (hook clock, ms).
    void begin(quint32 time) { m_lastEventTime = time; }
    // Puts what was recorded in place; after a failed write, every whole line written before
    // it (cutShort() says so; with none, the file is left as it was). False when it could not
    // be put in place; the old file is then left as it was and the partial file removed.
    // Nothing to do when not open.
    bool close();
    // A recording that never began: the partial file is removed and the target left as it was.
    // Nothing to do when not open.
    void discard();
    // The last recording put in place ends where a write failed; ranOutOfSpace() when the
    // disk was full (or a file size limit was reached).
    bool cutShort() const { return m_cutShort; }
    bool ranOutOfSpace() const { return m_outOfSpace; }

    // Slots for GlobalMouseEvent; both take ownership of the event.
    void onHookMouse(QMouseEvent *event);
    void onHookWheel(QWheelEvent *event);

    // Appends one mouse line when the code is accepted; time is the event's (hook clock).
    void writeMouseLine(int code, QPoint position, quint32 time);
    bool acceptsEvent(int code) const;

    // The code a mouse event is written with; -1 for one that has none.
    static int eventCode(const QMouseEvent &event);

private:
    // The delay of an event at time since the last written line; the clock moves on to time.
    int takeDelay(quint32 time);
    void writeLine(const QString &line);

    const SetUpRecord *m_settings;
    std::function<void()> m_onEvent;
    std::function<void()> m_onWriteFailed;
    std::unique_ptr<QFile> m_file; // the partial file
    QString m_path;
    quint32 m_lastEventTime = 0;
    qint64 m_openedSize = 0; // bytes of the older events an appending recording starts with
    qint64 m_written = 0; // bytes of whole lines in the partial file
    bool m_writeFailed = false;
    bool m_cutShort = false;
    bool m_outOfSpace = false;
};
