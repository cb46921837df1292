/*
 * Reads and writes the state file as raw bytes: a settings record copied byte for byte, then one
 * raw entry per task. read opens the file, reads it only when validSize accepts its size, hands
 * the bytes to parse, and moves any existing file that was not loaded aside through keepAside;
 * save goes through platform::saveFileWhole. withFirstStartDefaults fills a record for a first
 * start, with the output folder stored only when fitsOutputField accepts it.
 */
#include "app/state_file.h"

#include "app/app_log.h"
#include "engine/output_folder.h"
#include "platform/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace statefile {

namespace {

// The file layout follows these struct sizes exactly, so any change to SetUpRecord or
// RecordingFileEntry changes which file sizes are valid.
constexpr qint64 kRecordSize = qint64(sizeof(SetUpRecord));
constexpr qint64 kEntrySize = qint64(sizeof(RecordingFileEntry));

// Pairs the text shown for a hot key with the key code stored in its slot.
struct DefaultKey
{
    const char *text;
    int key;
};

// Slot order of SetUpRecord::hotKeys.
constexpr DefaultKey kDefaultKeys[5] = {
    { "F9", 0x01000038 },
    { "F10", 0x01000039 },
    { "F11", 0x0100003A },
    { "F5", 0x01000034 },
    { "F6", 0x01000035 },
};

// A file that was not loaded is moved out of the way of the next save, so nothing the user had
// is replaced.
void keepAside(const QString &path, ReadResult *result)
{
    // An empty path means the move failed; the file then stays where the next save will replace
    // it.
    result->keptAsidePath = platform::keepFileAside(path);
    if (result->keptAsidePath.isEmpty())
        qCWarning(lcApp) << "cannot move the unreadable state file aside:" << path;
}

} // namespace

// With record size R and entry size E, R + 2E passes as two tasks, R + E + 1 fails on the
// remainder, and anything below R, 0 included, fails.
bool validSize(qint64 size)
{
    return size >= kRecordSize && (size - kRecordSize) % kEntrySize == 0;
}

std::optional<Contents> parse(const QByteArray &data)
{
    if (!validSize(data.size()))
        return std::nullopt;
    Contents contents;
    // The record's bytes are copied straight into the struct; everything after it goes to
    // parseRecordingList as the task list.
    std::memcpy(&contents.settings, data.constData(), sizeof(SetUpRecord));
    contents.tasks = MyDefine::parseRecordingList(data.mid(int(kRecordSize)));
    return contents;
}

QByteArray serialize(const SetUpRecord &settings, const QList<RecordingFileEntry> &tasks)
{
    QByteArray data;
    // Reserving the exact total avoids reallocations; the result is R + E per task, a size
    // validSize accepts.
    data.reserve(int(kRecordSize + kEntrySize * tasks.size()));
    data.append(reinterpret_cast<const char *>(&settings), int(kRecordSize));
    for (const RecordingFileEntry &task : tasks)
        data.append(reinterpret_cast<const char *>(&task), int(kEntrySize));
    return data;
}

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString defaultOutputFolder()
{
    return outputfolder::defaultFolder();
}

bool ensureFolder(const QString &folder)
{
    // An existing folder counts as success without calling mkpath.
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return true;
    qCWarning(lcApp) << "无法创建文件" << folder;
    return false;
}

bool fitsOutputField(const QString &folder)
{
    return outputfolder::fitsField(folder);
}

QString usableDefaultOutputFolder()
{
    const QString folder = defaultOutputFolder();
    // An empty path is returned rather than a cut one, with the same fault text the settings
    // dialog uses.
    if (!fitsOutputField(folder)) {
        qCWarning(lcApp).noquote() << outputfolder::text(outputfolder::Fault::TooLong) << folder;
        return QString();
    }
    ensureFolder(folder);
    return folder;
}

SetUpRecord withFirstStartDefaults(SetUpRecord base, const QString &outputFolder)
{
    // A cut path names another folder: one that does not fit is not stored at all.
    if (!fitsOutputField(outputFolder)) {
        qCWarning(lcApp) << "output folder longer than its field, not stored:" << outputFolder;
        MyDefine::setFieldText(base.outputDir, sizeof base.outputDir, QString());
    } else {
        MyDefine::setFieldText(base.outputDir, sizeof base.outputDir, outputFolder);
    }
    // Five slots, filled in the order of kDefaultKeys, each with its text and its key code.
    for (int i = 0; i < 5; ++i) {
        HotKeyData &slot = base.hotKeys[i];
        MyDefine::setFieldText(slot.keyText, sizeof slot.keyText, QString::fromLatin1(kDefaultKeys[i].text));
        slot.key = kDefaultKeys[i].key;
    }
    base.pressMs = 10;
    base.clickCountdownS = 5;
    base.recordClicks = base.recordWheel = base.recordMoves = base.keepIntervals = 1;
    base.recordCountdownS = 5;
    base.showFloatingBall = base.autoHideMainWindow = base.closeToTray = 1;
    return base;
}

bool save(const QString &path, const QByteArray &data)
{
    QString error;
    // On failure saveFileWhole fills error, which is only logged here.
    if (!platform::saveFileWhole(path, data, &error)) {
        qCWarning(lcApp) << "无法打开文件以进行写入:" << error;
        return false;
    }
    return true;
}

ReadResult read(const QString &path)
{
    ReadResult result;
    QFile file(path);
    // A missing file keeps the default Missing status, with errorText set; any other open failure
    // is Unreadable.
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorText = file.errorString();
        if (platform::nothingAt(path))
            return result;
        // The next save could replace it (one that may be written but not read, say).
        result.status = ReadStatus::Unreadable;
        keepAside(path, &result);
        return result;
    }
    // A valid file is small; reading only what a sane one could hold keeps a huge foreign file
    // from being pulled into memory.
    const qint64 size = file.size();
    // An invalid size yields empty data, which parse then rejects.
    const QByteArray data = validSize(size) ? file.readAll() : QByteArray();
    file.close();
    // Comparing with the size taken before reading also rejects a file that grew or shrank in
    // between.
    if (const std::optional<Contents> contents = parse(data); contents && data.size() == size) {
        result.status = ReadStatus::Loaded;
        result.contents = *contents;
        return result;
    }
    result.status = ReadStatus::Invalid;
    result.errorText = QStringLiteral("size %1 is no settings record followed by whole tasks").arg(size);
    // An empty file is reported as Invalid but left in place, since it holds nothing to lose.
    if (size > 0)
        keepAside(path, &result);
    return result;
}

} // namespace statefile
