#pragma once

#include "engine/recording_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// One row of the recording page's list.
struct RecordingRow
{
    QString name; // the file name without ".tvmr"
    QString folder; // the folder holding the file
    int startNum = 0; // loop count: -1 endless, N >= 1 N runs, 0 none stored (one run)

    // folder + "/" + name, as the list stores it.
    QString pathWithoutExtension() const { return folder + '/' + name; }
    QString filePath() const { return pathWithoutExtension() + ".tvmr"; }
};

namespace recordinglist {

// Whether a text fits a zero-terminated UTF-8 field of that size.
bool fitsField(const QString &text, std::size_t size);
// Zero-fills the field and copies the text in; a text that does not fit is cut at a character
// boundary (callers refuse such texts before they get here).
void setFieldText(char *field, std::size_t size, const QString &text);

// The smallest id j >= 0 that no earlier record holds, the stored ids read as signed bytes:
// the first 128 records get 0 ... 127, every later one 128.
std::uint8_t nextId(const QList<RecordingFileEntry> &earlier);

// The list records of the rows, top row first.
QList<RecordingFileEntry> entriesFromRows(const QList<RecordingRow> &rows);
// The rows of the list records, in file order; records without a path give no row.
QList<RecordingRow> rowsFromEntries(const QList<RecordingFileEntry> &entries);

QByteArray toBytes(const QList<RecordingFileEntry> &entries);

// Writes the list file whole and atomically, creating its folder; false with the reason.
bool save(const QString &path, const QByteArray &bytes, QString *error);
// The list file's bytes, or nothing (with the reason) when it cannot be read.
std::optional<QByteArray> load(const QString &path, QString *error);

// The list as the page starts with it.
struct ListRead
{
    QList<RecordingFileEntry> entries; // file order; zero-filled and path-less records left out
    QString error; // why an existing list could not be read
    QString keptAside; // where that list was moved, so the next save cannot replace it
    bool mayReplace = true; // false: it could not be moved either, and nothing may be saved over it
};
// Reads the list for the page. A missing list is an empty one; a list that exists but cannot be
// read (no permission, too large) is kept aside as the state file is.
ListRead read(const QString &path);

} // namespace recordinglist
