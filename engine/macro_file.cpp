/*
 * Reads and writes macro files through one bounded reader: readBounded loads at most the size
 * limit plus one byte, stepArray pulls out the "data" array, and parseMacroText turns each element
 * into a step with actionFromJson, counting the damaged ones. readAndReport joins these with
 * logging, and the public readers differ only in what they return on failure. A save first reads
 * any existing file back with the same checks, refuses to replace one that is too large or holds
 * no macro document, then writes the new document whole through platform::saveFileWhole.
 */
#include "engine/macro_file.h"

#include "engine/action_json.h"
#include "engine/engine_log.h"
#include "platform/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// Macro files hold a few pictures at most; a larger file is not one of ours, and reading it
// whole could exhaust memory.
constexpr qint64 kMaxMacroFileSize = qint64(256) << 20;

enum class ReadOutcome { read, cannotOpen, tooLarge };

ReadOutcome readBounded(const QString &path, QByteArray *text)
{
    QFile file(path);
    // Text mode translates line endings as it reads, so the size checked is that of the translated
    // text.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ReadOutcome::cannotOpen;
    // Read at most one byte past the limit, in pieces: devices and pipes report no size, and
    // one read of the whole limit would reserve 256 MiB for every file (every nested macro).
    constexpr qint64 kPiece = 64 * 1024;
    text->clear();
    // Each piece asks for no more than what remains up to one byte past the limit; reads go in 64
    // KiB pieces and stop at end of file (an empty piece) or once the text holds limit + 1 bytes.
    while (text->size() <= kMaxMacroFileSize) {
        const QByteArray piece = file.read(std::min(kPiece, kMaxMacroFileSize + 1 - text->size()));
        if (piece.isEmpty())
            break;
        text->append(piece);
    }
    // A file of exactly the limit is read whole; only the extra byte marks it too large.
    return text->size() > kMaxMacroFileSize ? ReadOutcome::tooLarge : ReadOutcome::read;
}

// The "data" array of a macro file's text; false when the text is no macro document.
bool stepArray(const QByteArray &text, QJsonArray *steps, QString *why)
{
    // On this path steps and why are left untouched, so the caller gets an empty list and no error
    // text.
    if (text.trimmed().isEmpty())
        return true; // an empty file is an empty macro, e.g. one just created
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        return false;
    }
    if (!doc.isObject()) {
        *why = QStringLiteral("the document is not an object");
        return false;
    }
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    if (!data.isArray()) {
        *why = QStringLiteral("it has no \"data\" array");
        return false;
    }
    *steps = data.toArray();
    return true;
}

MacroReadResult readAndReport(const QString &path, bool editor)
{
    QByteArray text;
    // The editor flag only raises an unopenable file from a debug message to a warning; every
    // other outcome is logged the same for all readers.
    switch (readBounded(path, &text)) {
    case ReadOutcome::cannotOpen:
        if (editor)
            qCWarning(lcEngine) << "Couldn't open the file for reading.";
        else
            qCDebug(lcEngine) << "Couldn't open the file for reading."
                              << "FilePath:" << path;
        return MacroReadResult { MacroFileStatus::cannotOpen, {}, 0, QStringLiteral("cannot be opened") };
    case ReadOutcome::tooLarge:
        qCWarning(lcEngine) << "Macro file" << path << "is damaged: larger than" << kMaxMacroFileSize
                            << "bytes";
        return MacroReadResult { MacroFileStatus::damaged, {}, 0, QStringLiteral("too large") };
    case ReadOutcome::read: break;
    }
    // A parse failure comes back damaged with no steps; a document that parses keeps all its
    // steps, damaged ones included, and stays ok.
    MacroReadResult result = parseMacroText(text);
    if (result.status == MacroFileStatus::damaged)
        qCWarning(lcEngine) << "Macro file" << path << "cannot be read as a macro:" << result.error;
    else if (result.damagedSteps > 0)
        qCWarning(lcEngine) << "Macro file" << path << "has" << result.damagedSteps << "damaged steps";
    return result;
}

} // namespace

MacroReadResult parseMacroText(const QByteArray &text)
{
    MacroReadResult result;
    QJsonArray steps;
    if (!stepArray(text, &steps, &result.error)) {
        result.status = MacroFileStatus::damaged;
        return result;
    }
    result.steps.reserve(steps.size());
    // Every element yields a step: a non-object element becomes actionFromJson of an empty object
    // rather than being dropped.
    for (const QJsonValue &step : steps) {
        bool damaged = false;
        result.steps.append(actionFromJson(step.toObject(), &damaged));
        result.damagedSteps += damaged ? 1 : 0;
    }
    return result;
}

MacroReadResult readMacroSteps(const QString &path)
{
    return readAndReport(path, false);
}

std::optional<StepList> readMacroFile(const QString &path)
{
    MacroReadResult result = readAndReport(path, false);
    // A file that parsed with damaged steps still counts as ok and its list is returned.
    if (result.status != MacroFileStatus::ok)
        return std::nullopt;
    return std::move(result.steps);
}

StepList loadMacroSteps(const QString &path)
{
    // On every failure readAndReport leaves the steps empty, so the nested macro runs nothing.
    return readAndReport(path, false).steps;
}

MacroFileStatus loadMacroFile(
    const QString &path, const std::function<void(const MacroDialogNode &)> &insertNode)
{
    const MacroReadResult result = readAndReport(path, true);
    // Steps are handed over whatever the status, but every failing status comes with an empty
    // list.
    for (const MacroDialogNode &node : result.steps)
        insertNode(node);
    return result.status;
}

QDateTime macroCreationTime(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    QByteArray text;
    // A missing or unparsable "time", a document that does not parse, or a file too large to read
    // all give an invalid date-time and fall through to the file system times.
    if (readBounded(path, &text) == ReadOutcome::read) {
        const QJsonValue time = QJsonDocument::fromJson(text).object().value(QLatin1String("time"));
        const QDateTime stored = QDateTime::fromString(time.toString(), QLatin1String(kMacroTimeFormat));
        if (stored.isValid())
            return stored;
    }
    return info.birthTime().isValid() ? info.birthTime() : info.lastModified();
}

QJsonDocument macroDocument(const StepList &steps, const MacroEditInfo &info, const QDateTime &savedAt)
{
    QJsonArray data;
    for (const MacroDialogNode &node : steps) {
        QJsonObject step = actionToJson(node);
        // The kind is set after the record's own fields, so "ST" holds node.kind even if
        // actionToJson wrote that key too.
        step["ST"] = node.kind;
        data.append(step);
    }
    QJsonObject root;
    root["data"] = data;
    root["time"] = info.created.toString(QLatin1String(kMacroTimeFormat));
    root["newtime"] = savedAt.toString(QLatin1String(kMacroTimeFormat));
    root["name"] = info.name;
    return QJsonDocument(root);
}

MacroFileStatus saveMacroFile(const StepList &steps, const MacroEditInfo &info, const QDateTime &savedAt)
{
    // Never replace what the user has with a file we could not read: it may be repaired.
    if (QFileInfo::exists(info.path)) {
        QByteArray existing;
        QJsonArray ignored;
        QString why;
        const ReadOutcome outcome = readBounded(info.path, &existing);
        if (outcome == ReadOutcome::tooLarge
            || (outcome == ReadOutcome::read && !stepArray(existing, &ignored, &why))) {
            qCWarning(lcEngine) << "Not saving over" << info.path << "which cannot be read as a macro" << why;
            return MacroFileStatus::damaged;
        }
    }

    QString error;
    if (!platform::saveFileWhole(
            info.path, macroDocument(steps, info, savedAt).toJson(QJsonDocument::Indented), &error)) {
        // A failed write counts as cannotOpen only when the folder of the path is not a directory;
        // any other failure is writeFailed.
        if (!QFileInfo(QFileInfo(info.path).absolutePath()).isDir()) {
            qCWarning(lcEngine) << "Couldn't open the file for writing." << info.path << error;
            return MacroFileStatus::cannotOpen;
        }
        qCWarning(lcEngine) << "Could not save macro file" << info.path << error;
        return MacroFileStatus::writeFailed;
    }
    return MacroFileStatus::ok;
}
