#pragma once

#include "engine/recording_reader.h"
#include "engine/setup_record.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The state file "/Event1.tvmr": the settings record, then the scheduled tasks, raw bytes with
// no header. Its size is 564 + 320 x n; any other size counts as no file.
namespace statefile {

struct Contents
{
    SetUpRecord settings;
    QList<RecordingFileEntry> tasks;
};

bool validSize(qint64 size);

// The contents of a file of a valid size, nothing otherwise.
std::optional<Contents> parse(const QByteArray &data);
QByteArray serialize(const SetUpRecord &settings, const QList<RecordingFileEntry> &tasks);

// The application data folder and the folder for new recordings and macros in it.
QString appDataFolder();
QString defaultOutputFolder();

// Whether a folder fits the settings record's output folder field (199 bytes of UTF-8).
bool fitsOutputField(const QString &folder);
// The default folder, created, when it fits its field; else empty, with the warning the
// settings dialog shows: a cut path would name a folder that does not exist.
QString usableDefaultOutputFolder();

// Creates folder with its missing parents; "无法创建文件" when that fails.
bool ensureFolder(const QString &folder);

// Settings of a first start: the given output folder (empty when it does not fit its field), the hot keys F9,
// F10, F11, F5 and F6 without modifiers, the timings and options on. Every other field keeps its value in
// base.
SetUpRecord withFirstStartDefaults(SetUpRecord base, const QString &outputFolder);

// Replaces the file atomically: a crash or a full disk leaves the old file whole.
bool save(const QString &path, const QByteArray &data);

// Missing: no file yet, as on a first start; Unreadable: one is there but cannot be opened.
enum class ReadStatus { Loaded, Missing, Unreadable, Invalid };
struct ReadResult
{
    ReadStatus status = ReadStatus::Missing;
    Contents contents;
    QString errorText; // why it was not loaded
    QString keptAsidePath; // where an unreadable or invalid file was moved, empty when none
};

// Reads the state file. A file that cannot be opened or is of an invalid size is not left where
// the next save would replace it: it is renamed beside itself (".bad", ".bad2", ...) so nothing
// the user had is lost.
ReadResult read(const QString &path);

} // namespace statefile
