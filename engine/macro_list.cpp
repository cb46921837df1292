#include "engine/macro_list.h"

#include "engine/engine_log.h"
#include "engine/recording_reader.h"
#include "platform/save_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

// The lists name a few hundred files; anything far larger is not one of ours.
constexpr qint64 kMaxListFileSize = qint64(16) << 20;

void ensureAppDataFolder()
{
    QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        qCDebug(lcEngine) << "无法创建文件";
}

// missing: no list yet, as on a first start; cannotOpen: one is there but cannot be opened.
enum class ListRead { ok, missing, cannotOpen, damaged };

// The "data" array of the macro list.
ListRead readMacroListArray(QJsonArray *elements)
{
    QFile file(macroListPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return platform::nothingAt(file.fileName()) ? ListRead::missing : ListRead::cannotOpen;
    const QByteArray text = file.read(kMaxListFileSize + 1);
    if (text.size() > kMaxListFileSize) {
        qCWarning(lcEngine) << "The macro list" << file.fileName() << "is too large to be one";
        return ListRead::damaged;
    }
    if (text.trimmed().isEmpty())
        return ListRead::ok;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (!doc.isObject()) {
        qCWarning(lcEngine) << "The macro list" << file.fileName() << "cannot be read:"
                            << (error.error != QJsonParseError::NoError ? error.errorString()
                                                                        : QStringLiteral("not an object"));
        return ListRead::damaged;
    }
    *elements = doc.object().value(QLatin1String("data")).toArray();
    return ListRead::ok;
}

// A list not made yet is no fault; one that is there but cannot be opened is.
void reportUnopened(ListRead read)
{
    if (read == ListRead::missing)
        qCDebug(lcEngine) << "Couldn't open the file for reading.";
    else if (read == ListRead::cannotOpen)
        qCWarning(lcEngine) << "Couldn't open the file for reading.";
}

} // namespace

QString macroListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Event3.data");
}

QJsonObject macroListToJson(const QList<MacroListRow> &rows)
{
    QJsonArray data;
    for (const MacroListRow &row : rows)
        data.append(QJsonObject { { "name", row.name }, { "path", row.path } });
    return QJsonObject { { "data", data } };
}

bool saveMacroList(const QList<MacroListRow> &rows)
{
    const QJsonObject list = macroListToJson(rows);
    ensureAppDataFolder();
    QJsonArray ignored;
    const ListRead before = QFile::exists(macroListPath()) ? readMacroListArray(&ignored) : ListRead::missing;
    // A list there that could not be read (damaged, or one that cannot even be opened) holds
    // entries a user might still recover by hand: a new list never goes over it.
    if (before == ListRead::damaged || before == ListRead::cannotOpen) {
        if (rows.isEmpty()) {
            qCWarning(lcEngine) << "Not replacing the unreadable macro list with an empty one";
            return false;
        }
        const QString aside = platform::keepFileAside(macroListPath());
        if (aside.isEmpty()) {
            qCWarning(lcEngine) << "The unreadable macro list could not be kept aside; not saving over it";
            return false;
        }
        qCWarning(lcEngine) << "The unreadable macro list was kept as" << aside;
    }
    QString error;
    if (!platform::saveFileWhole(
            macroListPath(), QJsonDocument(list).toJson(QJsonDocument::Indented), &error)) {
        qCWarning(lcEngine) << "Could not save the macro list:" << error;
        return false;
    }
    return true;
}

bool loadMacroList(const std::function<void(const QString &path)> &addFileRow)
{
    ensureAppDataFolder();
    QJsonArray elements;
    const ListRead read = readMacroListArray(&elements);
    reportUnopened(read);
    if (read != ListRead::ok)
        return false;
    for (int i = elements.size() - 1; i >= 0; --i)
        addFileRow(elements.at(i).toObject().value(QLatin1String("path")).toString());
    return true;
}

namespace MyDefine {

QStringList listKnownFiles(int mode)
{
    QStringList paths;
    if (mode != 0 && mode != 1)
        return paths;
    ensureAppDataFolder();

    if (mode == 1) {
        QJsonArray elements;
        reportUnopened(readMacroListArray(&elements));
        for (int i = elements.size() - 1; i >= 0; --i)
            paths.append(elements.at(i).toObject().value(QLatin1String("path")).toString());
        return paths;
    }

    QFile file(recordingListPath());
    if (!file.open(QIODevice::ReadOnly)) {
        if (platform::nothingAt(file.fileName()))
            qCDebug(lcEngine) << "无法打开文件以读取内容:" << file.errorString();
        else
            qCWarning(lcEngine) << "无法打开文件以读取内容:" << file.errorString();
        return paths;
    }
    // Each record's path is read within its own field, whatever the bytes hold.
    for (const RecordingFileEntry &entry : parseRecordingList(file.read(kMaxListFileSize)))
        paths.append(entry.pathText());
    return paths;
}

} // namespace MyDefine
