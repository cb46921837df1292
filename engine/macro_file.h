#pragma once

// Macro files: UTF-8 JSON {"data": [step objects], "name", "newtime", "time"}, written in Qt's
// indented form. A file that cannot be read as a macro is reported as damaged and is never
// written over.

#include "engine/action_records.h"
#include "engine/macro_edit_info.h"

#include <QDateTime>
#include <QJsonDocument>

#include <functional>
#include <optional>

enum class MacroFileStatus {
    ok,
    cannotOpen, // missing or unreadable (reading), or cannot be created (writing)
    damaged, // not JSON, not an object, no "data" array, or too large to be a macro
    writeFailed, // the new content could not be stored; the old file is still whole
};

struct MacroReadResult
{
    MacroFileStatus status = MacroFileStatus::ok;
    StepList steps;
    // Steps whose kind is unknown or whose "data" was short (kept, zero-filled).
    int damagedSteps = 0;
    QString error; // why the file is damaged
};

constexpr auto kMacroTimeFormat = "yyyy/MM/dd-hh:mm:ss";

// Parses the text of a macro file. Empty text (or only white space) is an empty macro.
MacroReadResult parseMacroText(const QByteArray &text);
// Reads and parses a macro file.
MacroReadResult readMacroSteps(const QString &path);

// The reader of a run from the macro page: no list when the file cannot be opened or is
// damaged (the page then starts nothing).
std::optional<StepList> readMacroFile(const QString &path);
// The reader of a nested macro: an empty list when the file cannot be opened or is damaged.
StepList loadMacroSteps(const QString &path);
// The editor's reader: hands every step to `insertNode` in file order and returns the status
// (the editor shows no steps unless it is ok).
MacroFileStatus loadMacroFile(
    const QString &path, const std::function<void(const MacroDialogNode &)> &insertNode);

// When the macro file was made: its "time", else (a file without one) the time the file system
// gives for its birth or, failing that, its last change. Invalid when there is no file.
QDateTime macroCreationTime(const QString &path);

// The document a save writes, with `savedAt` as "newtime".
QJsonDocument macroDocument(const StepList &steps, const MacroEditInfo &info, const QDateTime &savedAt);
// Writes `steps` to info.path atomically. Refuses (damaged) to replace an existing file that
// cannot be read as a macro; on any failure the file on disk is left as it was.
MacroFileStatus saveMacroFile(const StepList &steps, const MacroEditInfo &info,
    const QDateTime &savedAt = QDateTime::currentDateTime());
