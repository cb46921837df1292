#pragma once

// The macro page's list of macro files ("/Event3.data" in the application data folder) and the
// file lists the flow-step dialogs offer.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One row of the macro page: the name it shows and the full path of the file. The full path is
// kept (not rebuilt from folder and name), so a file name with dots keeps its path.
struct MacroListRow
{
    QString name;
    QString path;
};

// "/Event3.data" in the application data folder.
QString macroListPath();

// {"data": [{"name", "path"}, ...]} of the rows, top row first.
QJsonObject macroListToJson(const QList<MacroListRow> &rows);

// Writes the list atomically. An existing list that cannot be opened or read is not replaced by
// an empty one (it is kept for repair); before a non-empty list is saved over it, it is renamed
// aside ("Event3.data.bad", "...bad2", ...) with a warning. False when nothing was written.
bool saveMacroList(const QList<MacroListRow> &rows);

// Reads the list and hands every element's "path" to `addFileRow`, last element first (the page
// inserts each at the top, so its table ends in file order; it skips empty paths). False when
// the list is missing, unreadable or damaged.
bool loadMacroList(const std::function<void(const QString &path)> &addFileRow);

namespace MyDefine {

// mode 1: the macro files of the macro list, bottom row first (an element without "path" gives
// an empty text); mode 0: the recordings of the recording list, in file order; any other mode
// an empty list, without reading anything.
QStringList listKnownFiles(int mode);

} // namespace MyDefine
