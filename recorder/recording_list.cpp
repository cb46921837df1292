#include "recorder/recording_list.h"

#include "platform/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace recordinglist {

namespace {
// A list longer than this is not a recording list.
constexpr qint64 kMaxListBytes = 64 * 1024 * 1024;
} // namespace

bool fitsField(const QString &text, std::size_t size)
{
    return std::size_t(text.toUtf8().size()) < size;
}

void setFieldText(char *field, std::size_t size, const QString &text)
{
    std::memset(field, 0, size);
    QByteArray bytes = text.toUtf8();
    if (std::size_t(bytes.size()) >= size) {
        int cut = int(size) - 1;
        while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
            --cut; // never half a character
        bytes.truncate(cut);
    }
    std::memcpy(field, bytes.constData(), std::size_t(bytes.size()));
}

std::uint8_t nextId(const QList<RecordingFileEntry> &earlier)
{
    int j = 0;
    for (bool taken = true; taken;) {
        taken = false;
        for (const RecordingFileEntry &e : earlier) {
            if (int(std::int8_t(e.id)) == j) {
                taken = true;
                ++j;
                break;
            }
        }
    }
    return std::uint8_t(j);
}

QList<RecordingFileEntry> entriesFromRows(const QList<RecordingRow> &rows)
{
    QList<RecordingFileEntry> entries;
    for (const RecordingRow &row : rows) {
        RecordingFileEntry e;
        e.id = nextId(entries);
        setFieldText(e.name, sizeof e.name, row.name);
        setFieldText(e.path, sizeof e.path, row.pathWithoutExtension());
        e.startNum = row.startNum;
        entries << e;
    }
    return entries;
}

QList<RecordingRow> rowsFromEntries(const QList<RecordingFileEntry> &entries)
{
    QList<RecordingRow> rows;
    for (const RecordingFileEntry &e : entries) {
        const QString path = e.pathText();
        if (path.isEmpty())
            continue;
        // The stored path ends in the file name without its extension: the name is what
        // follows the last "/", dots and all.
        const QFileInfo info(path + ".tvmr");
        RecordingRow row;
        row.name = info.completeBaseName();
        row.folder = info.path();
        row.startNum = e.startNum;
        rows << row;
    }
    return rows;
}

QByteArray toBytes(const QList<RecordingFileEntry> &entries)
{
    QByteArray bytes;
    bytes.reserve(entries.size() * int(sizeof(RecordingFileEntry)));
    for (const RecordingFileEntry &e : entries)
        bytes.append(reinterpret_cast<const char *>(&e), int(sizeof e));
    return bytes;
}

bool save(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("无法创建文件");
        return false;
    }
    return platform::saveFileWhole(path, bytes, error);
}

std::optional<QByteArray> load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > kMaxListBytes) {
        if (error)
            *error = QStringLiteral("file too large");
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

ListRead read(const QString &path)
{
    ListRead result;
    if (platform::nothingAt(path))
        return result;
    if (const std::optional<QByteArray> bytes = load(path, &result.error)) {
        for (const RecordingFileEntry &e : MyDefine::parseRecordingList(*bytes))
            if (!e.pathText().isEmpty()) // a row without a file would be written back as "./"
                result.entries << e;
        return result;
    }
    result.keptAside = platform::keepFileAside(path);
    result.mayReplace = !result.keptAside.isEmpty();
    return result;
}

} // namespace recordinglist
