// Arbitrary bytes as a macro file: the reader must neither crash nor read past the data, every
// step it makes must be usable (copied, described), and once saved, reading and saving again
// must give the same macro.
#include "engine/action_descriptions.h"
#include "engine/action_json.h"
#include "engine/macro_file.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray save(const StepList &steps)
{
    MacroEditInfo info;
    info.created = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    info.name = QStringLiteral("fuzz");
    return macroDocument(steps, info, info.created).toJson(QJsonDocument::Indented);
}

// A saved text as the document without its pictures, and the pictures decoded.
struct SavedParts
{
    QJsonDocument rest;
    QList<QImage> pictures;
};

SavedParts partsOf(const QByteArray &saved)
{
    SavedParts parts;
    QJsonObject root = QJsonDocument::fromJson(saved).object();
    QJsonArray steps = root.value(QLatin1String("data")).toArray();
    for (auto step = steps.begin(); step != steps.end(); ++step) {
        QJsonObject object = step->toObject();
        if (object.contains(QLatin1String("data_photo"))) {
            const QJsonValue picture = object.take(QLatin1String("data_photo"));
            parts.pictures << decodePicture(QByteArray::fromBase64(picture.toString().toLatin1()));
            *step = object;
        }
    }
    root[QLatin1String("data")] = steps;
    parts.rest = QJsonDocument(root);
    return parts;
}

// Two saved texts hold the same macro. Pictures compare by their pixels: the PNG encoder writes
// the unused bits that end each row of a 1-bit picture as it finds them in memory.
bool sameMacro(const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return true;
    const SavedParts first = partsOf(a), second = partsOf(b);
    return first.rest == second.rest && first.pictures == second.pictures;
}

} // namespace

// Qt 5.15's JSON parser leaks the earlier value of a key that an object repeats, when that
// value is an array or object ({"data": [], "data": []}). Qt has no symbols for that code, so
// only its module can be named; our own allocations are made from our frames and stay checked.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Image plug-ins are found through the application object; diagnostics would only slow
    // every run down.
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy that ends exactly at the input, so an over-read is caught by the sanitizer.
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const MacroReadResult read = parseMacroText(text);
    if (read.status != MacroFileStatus::ok && !read.steps.isEmpty())
        std::abort();

    int withoutRecord = 0;
    for (const MacroDialogNode &node : read.steps) {
        withoutRecord += node.hasRecord() ? 0 : 1;
        if (node.hasRecord() != isValidActionKind(node.kind))
            std::abort();
        const MacroDialogNode copy = cloneActionData(node);
        if (actionDataBytes(copy) != actionDataBytes(node)
            || !assignActionData(copy, node) != !node.hasRecord())
            std::abort();
        describeAction(node, [](int key) { return QString::number(key); });
    }

    // What was saved once reads back whole (unknown kinds stay unknown) and saves to the same
    // macro.
    const QByteArray first = save(read.steps);
    const MacroReadResult again = parseMacroText(first);
    if (again.status != MacroFileStatus::ok || again.damagedSteps != withoutRecord
        || again.steps.size() != read.steps.size())
        std::abort();
    if (!sameMacro(save(again.steps), first))
        std::abort();
    return 0;
}
