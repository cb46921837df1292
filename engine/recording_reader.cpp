/*
 * Reads the text form of a mouse recording, builds the same text for one event, and reads the
 * binary recording list. RecordingLineReader pulls bounded lines from a device, and parseRecording
 * keeps each line that parseRecordLine can split into its fields; readRecording wraps this around
 * a file. Positions travel as one decimal 64-bit number built by packPoint and undone by
 * pointFromPacked. The kEventNames table serves both eventName and eventCode.
 */
#include "engine/recording_reader.h"

#include "engine/engine_log.h"
#include "engine/setup_record.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Two's complement reinterpretation without implementation-defined conversions.
std::int32_t toInt32(quint32 u)
{
    // Values above INT32_MAX become negative through ~u, which cannot overflow: 0xFFFFFFFF gives
    // -0 - 1 = -1, and 0x80000000 gives -2147483647 - 1, the int32 minimum.
    return u <= quint32(std::numeric_limits<std::int32_t>::max()) ? std::int32_t(u)
                                                                  : -std::int32_t(~u) - 1;
}

qint64 toInt64(quint64 u)
{
    return u <= quint64(std::numeric_limits<qint64>::max()) ? qint64(u) : -qint64(~u) - 1;
}

struct EventNameEntry
{
    int code;
    const char *name;
};

// eventName and eventCode both search this table linearly, so the first entry with a matching code
// or name wins.
const EventNameEntry kEventNames[] = {
    {WheelEvent, "滚轮"},
    {MoveEvent, "移动"},
    {LeftDownEvent, "左键按下"},
    {LeftUpEvent, "左键释放"},
    {RightDownEvent, "右键按下"},
    {RightUpEvent, "右键释放"},
    {MiddleDownEvent, "中键按下"},
    {MiddleUpEvent, "中键释放"},
    {BackDownEvent, "上键按下"},
    {BackUpEvent, "上键释放"},
    {ForwardDownEvent, "下键按下"},
    {ForwardUpEvent, "下键释放"},
};

QString withoutLineEnd(const QString &line)
{
    int n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return n == line.size() ? line : line.left(n);
}

} // namespace

QString RecordingFileEntry::nameText() const
{
    return MyDefine::fieldText(name, sizeof name);
}

QString RecordingFileEntry::pathText() const
{
    return MyDefine::fieldText(path, sizeof path);
}

bool RecordingLineReader::next(QString *line)
{
    // readLine fills at most sizeof buf - 1 bytes per call, so a line of up to kMaxLine bytes plus
    // its LF arrives whole.
    char buf[kMaxLine + 2];
    bool skipping = false;
    for (;;) {
        const qint64 n = m_device->readLine(buf, sizeof buf);
        if (n <= 0) {
            auto *file = qobject_cast<QFileDevice *>(m_device);
            if (file && file->error() != QFileDevice::NoError) {
                m_failed = true;
                qCWarning(lcEngine) << "recording read failed:" << file->errorString();
            }
            if (skipping)
                ++m_skippedLong;
            return false;
        }
        const bool complete = buf[n - 1] == '\n';
        if (skipping) {
            if (complete) {
                skipping = false;
                ++m_skippedLong;
            }
            continue;
        }
        // A full buffer without an LF marks an over-long line. For a 300-byte line, the first call
        // returns 257 bytes and skipping starts. The call that reaches the LF ends the skip and
        // counts one skipped line.
        if (!complete && n == qint64(sizeof buf) - 1) {
            skipping = true;
            continue;
        }
        qint64 length = complete ? n - 1 : n;
        if (length > 0 && buf[length - 1] == '\r')
            --length;
        *line = QString::fromUtf8(buf, int(length));
        return true;
    }
}

namespace MyDefine {

qint64 parseDecimal64(const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    int i = 0;
    const bool negative = text.startsWith('-');
    if (negative)
        i = 1;
    quint64 v = 0; // unsigned: a number too long wraps instead of overflowing
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < '0' || c > '9') {
            if (ok)
                *ok = false;
            return 0;
        }
        v = v * 10 + quint64(c.unicode() - '0');
    }
    // The negation is done in unsigned arithmetic: "-5" gives 2^64 - 5, which toInt64 maps back to
    // -5.
    return toInt64(negative ? 0 - v : v);
}

QPoint pointFromPacked(qint64 packed)
{
    const quint64 u = quint64(packed);
    return QPoint(toInt32(quint32(u & 0xffffffffu)), toInt32(quint32(u >> 32)));
}

qint64 packPoint(QPoint p)
{
    // Each coordinate is cast to quint32 first, so a negative x cannot fill the high half with
    // sign bits: (3, -1) packs to 0xFFFFFFFF00000003, which is -4294967293.
    return toInt64(quint64(quint32(p.y())) << 32 | quint32(p.x()));
}

QString formatRecordLine(const MouseEventRecord &event)
{
    // A move to (3, 2) after 50 ms gives "1:8589934595:50". A wheel event with delta 120 writes
    // ":120:8589934595:50" in place of its code.
    const QString tail = QString::number(packPoint(event.pos())) + ':' + QString::number(event.delay);
    if (event.code == WheelEvent)
        return ':' + QString::number(event.wheelDelta) + ':' + tail;
    return QString::number(event.code) + ':' + tail;
}

MouseEventRecord parseRecordLine(const QString &line, bool *ok)
{
    MouseEventRecord record;
    QString rest = withoutLineEnd(line);
    // A leading colon marks a wheel line. Once it is removed, both forms share the layout
    // a:position:delay. On a wheel line, record.code keeps its default 0, which is WheelEvent.
    const bool wheel = rest.startsWith(':');
    if (wheel)
        rest.remove(0, 1);
    const int first = rest.indexOf(':');
    const int second = first < 0 ? -1 : rest.indexOf(':', first + 1);
    if (second < 0) {
        if (ok)
            *ok = false;
        return record;
    }
    if (ok)
        *ok = true;
    const int a = rest.leftRef(first).toInt();
    if (wheel)
        record.wheelDelta = a;
    else
        record.code = a;
    bool numeric = false;
    const qint64 packed = parseDecimal64(rest.mid(first + 1, second - first - 1), &numeric);
    // A position that is not a plain decimal leaves x and y at 0 but does not reject the line.
    if (numeric) {
        const QPoint p = pointFromPacked(packed);
        record.x = p.x();
        record.y = p.y();
    }
    record.delay = rest.midRef(second + 1).toInt();
    return record;
}

QList<MouseEventRecord> parseRecording(QIODevice *device, bool *readOk)
{
    QList<MouseEventRecord> events;
    RecordingLineReader reader(device);
    QString line;
    int skipped = 0;
    while (reader.next(&line)) {
        bool ok = false;
        const MouseEventRecord event = parseRecordLine(line, &ok);
        if (ok)
            events.append(event);
        else
            ++skipped;
    }
    if (readOk)
        *readOk = !reader.failed();
    skipped += reader.skippedLongLines();
    if (skipped)
        qCDebug(lcEngine) << "recording: skipped" << skipped << "damaged lines";
    return events;
}

std::optional<QList<MouseEventRecord>> readRecording(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcEngine) << "Cannot open file for reading:" << file.errorString();
        return std::nullopt;
    }
    bool readOk = false;
    QList<MouseEventRecord> events = parseRecording(&file, &readOk);
    // An error part way through discards what was already parsed. An empty file gives an empty
    // list, not nothing.
    if (!readOk)
        return std::nullopt;
    return events;
}

QString eventName(int code)
{
    for (const EventNameEntry &e : kEventNames)
        if (e.code == code)
            return QString::fromUtf8(e.name);
    return QStringLiteral("未知");
}

int eventCode(const QString &name)
{
    for (const EventNameEntry &e : kEventNames)
        if (name == QString::fromUtf8(e.name))
            return e.code;
    return -1;
}

QPoint parsePointText(const QString &text)
{
    // A missing "," or ")" takes the rest of the text; what is no number counts as 0.
    const QString body = text.mid(1);
    const int comma = body.indexOf(',');
    // The first character is dropped unchecked. For "(12,34)", the body is "12,34)", x is 12, and
    // the tail "34)" gives y 34. For "(12", leftRef(-1) takes the whole body, giving (12, 0).
    const int x = body.leftRef(comma).toInt();
    if (comma < 0)
        return QPoint(x, 0);
    const QStringRef tail = body.midRef(comma + 1);
    const int close = tail.indexOf(')');
    return QPoint(x, tail.left(close).toInt());
}

QList<RecordingFileEntry> parseRecordingList(const QByteArray &data)
{
    QList<RecordingFileEntry> entries;
    // Integer division drops a partial record: 650 bytes give two entries, and the last 10 bytes
    // are ignored.
    const int count = data.size() / int(sizeof(RecordingFileEntry));
    for (int i = 0; i < count; ++i) {
        RecordingFileEntry entry;
        std::memcpy(&entry, data.constData() + i * sizeof entry, sizeof entry);
        entries.append(entry);
    }
    return entries;
}

QString recordingListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Event2.tvmr";
}

} // namespace MyDefine
