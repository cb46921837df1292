#include "recorder/partial_recordings.h"

#include "platform/file_replace.h"
#include "recorder/recorder_log.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace partialrec {

namespace {
const QString kSuffix = QStringLiteral(".part");
const QString kExtension = QStringLiteral(".tvmr");
} // namespace

QString partialPath(const QString &target)
{
    return target + kSuffix;
}

QString targetOf(const QString &partial)
{
    return partial.endsWith(kSuffix) ? partial.left(partial.size() - kSuffix.size()) : partial;
}

QStringList findLeftBehind(const QStringList &folders)
{
    QStringList found;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        const QString key = dir.absolutePath();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QStringList names
            = dir.entryList({ QStringLiteral("*") + kExtension + kSuffix }, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &name : names)
            found << dir.filePath(name);
    }
    return found;
}

QString keepLeftBehind(const QString &partial, const std::function<bool(const QString &)> &taken)
{
    const QString target = targetOf(partial);
    const QFileInfo old(target);
    QString kept = target;
    if (old.exists() && old.size() > 0) {
        if (QFileInfo(partial).size() == 0) {
            QFile::remove(partial);
            return QString();
        }
        const QString stem = target.left(target.size() - kExtension.size());
        for (int n = 2;; ++n) {
            kept = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(kExtension);
            if (!QFileInfo::exists(kept) && !(taken && taken(kept)))
                break;
        }
    }
    QString error;
    if (!platform::replaceFile(partial, kept, &error)) {
        qCWarning(lcRecorder) << "an unfinished recording could not be kept:" << partial << error;
        return QString();
    }
    qCInfo(lcRecorder) << "an unfinished recording was kept as" << kept;
    return kept;
}

} // namespace partialrec
