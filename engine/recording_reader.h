#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

class QIODevice;

// Codes of recorded mouse events: the Windows mouse-input flag values the recorder writes.
enum MouseEventCode : int {
    WheelEvent = 0,
    MoveEvent = 1,
    LeftDownEvent = 2,
    LeftUpEvent = 4,
    RightDownEvent = 8,
    RightUpEvent = 16,
    MiddleDownEvent = 32,
    MiddleUpEvent = 64,
    BackDownEvent = 128,
    BackUpEvent = 256,
    ForwardDownEvent = 3,
    ForwardUpEvent = 9,
};

// One recorded mouse event.
struct MouseEventRecord
{
    std::int32_t code = 0;  // MouseEventCode
    std::int32_t delay = 0; // ms since the previous event (the first: since recording began)
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t wheelDelta = 0; // wheel events only

    QPoint pos() const { return QPoint(x, y); }
    bool operator==(const MouseEventRecord &o) const
    {
        return code == o.code && delay == o.delay && x == o.x && y == o.y && wheelDelta == o.wheelDelta;
    }
};

static_assert(sizeof(MouseEventRecord) == 20);

// A record of the recording list "/Event2.tvmr" (and of the state file's task list). Raw
// bytes: the layout is the file format.
struct RecordingFileEntry
{
    std::uint8_t id = 0;
    char name[100] = {}; // UTF-8, zero-terminated within the field
    char path[200] = {}; // folder + "/" + base name, without ".tvmr"
    char pad0[3] = {};
    std::int64_t triggerSecs = 0;
    std::int32_t repeatMode = 0;
    std::int32_t startNum = 0;

    QString nameText() const;
    QString pathText() const;
};

static_assert(std::is_standard_layout<RecordingFileEntry>::value
              && std::is_trivially_copyable<RecordingFileEntry>::value);
static_assert(sizeof(RecordingFileEntry) == 320);
static_assert(offsetof(RecordingFileEntry, id) == 0);
static_assert(offsetof(RecordingFileEntry, name) == 1);
static_assert(offsetof(RecordingFileEntry, path) == 101);
static_assert(offsetof(RecordingFileEntry, triggerSecs) == 304);
static_assert(offsetof(RecordingFileEntry, repeatMode) == 312);
static_assert(offsetof(RecordingFileEntry, startNum) == 316);

// Reads the lines of a recording from a device, LF or CR LF ended, without their line end.
// A line far longer than any recorded event is skipped whole rather than held in memory.
class RecordingLineReader
{
public:
    static constexpr int kMaxLine = 256;

    explicit RecordingLineReader(QIODevice *device) : m_device(device) {}
    // The next line; false at the end of the data or on a read error.
    bool next(QString *line);
    bool failed() const { return m_failed; }
    int skippedLongLines() const { return m_skippedLong; }

private:
    QIODevice *m_device;
    bool m_failed = false;
    int m_skippedLong = 0;
};

namespace MyDefine {

// A decimal 64-bit number: optional leading "-", then digits only. Anything else gives 0 and
// ok = false; the empty text gives 0 and ok = true. Overflow wraps (two's complement).
qint64 parseDecimal64(const QString &text, bool *ok = nullptr);

// The point a recording stores as one 64-bit number: x in the low 32 bits, y in the high.
QPoint pointFromPacked(qint64 packed);
qint64 packPoint(QPoint p);

// The line a recording stores for an event (without its line end); the inverse of
// parseRecordLine.
QString formatRecordLine(const MouseEventRecord &event);

// One recording line: "code:position:delay", or ":wheelDelta:position:delay" for a wheel
// line. ok = false for a line that cannot be split into its fields (fewer than two ":");
// numbers that do not convert give 0.
MouseEventRecord parseRecordLine(const QString &line, bool *ok = nullptr);

// Every well-formed line of a recording, in file order; lines that cannot be split are skipped
// with a diagnostic. readOk = false when reading failed part way.
QList<MouseEventRecord> parseRecording(QIODevice *device, bool *readOk = nullptr);

// The whole recording file, or nothing when it cannot be opened ("Cannot open file for
// reading:" is logged) or read.
std::optional<QList<MouseEventRecord>> readRecording(const QString &path);

// Display names of the event codes: "未知" for any other code, -1 for any other name.
QString eventName(int code);
int eventCode(const QString &name);

// A point text "(x,y)" as the recording editor writes it; a part that is no number gives 0.
QPoint parsePointText(const QString &text);

// The complete 320-byte records of a recording list, in file order; trailing bytes that do not
// make a whole record are ignored.
QList<RecordingFileEntry> parseRecordingList(const QByteArray &data);
// "/Event2.tvmr" in the application data folder.
QString recordingListPath();

} // namespace MyDefine
