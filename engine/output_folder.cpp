/*
 * Decides whether new files can be made in the stored output folder, and turns the answer into a
 * sentence for the user. check sorts a folder into one Fault, text maps each Fault to its message,
 * and problem chains the two.
 */
#include "engine/output_folder.h"

#include "engine/setup_record.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace outputfolder {

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/Tavrin鼠标连点器");
}

bool fitsField(const QString &folder)
{
    // The comparison is strict, so a path whose UTF-8 fills the whole field is refused and at
    // least one byte of the field stays spare.
    return folder.toUtf8().size() < int(sizeof SetUpRecord::outputDir);
}

Fault check(const QString &folder)
{
    // An empty folder counts as NotSet only when the default would have fitted; otherwise it was
    // left empty because the default was too long.
    if (folder.isEmpty())
        return fitsField(defaultFolder()) ? Fault::NotSet : Fault::TooLong;
    const QFileInfo info(folder);
    if (!info.isDir())
        return Fault::Missing;
    if (!info.isWritable())
        return Fault::NotWritable;
    return Fault::None;
}

QString text(Fault fault)
{
    switch (fault) {
    case Fault::None: return QString();
    case Fault::NotSet: return QStringLiteral("未设置输出文件夹，请在设置中选择文件夹。");
    case Fault::TooLong: return QStringLiteral("文件夹路径过长，请选择路径较短的文件夹。");
    case Fault::Missing: return QStringLiteral("输出文件夹不存在，请在设置中重新选择文件夹。");
    case Fault::NotWritable: return QStringLiteral("没有权限写入输出文件夹，请在设置中选择其他文件夹。");
    }
    return QString();
}

QString problem(const QString &folder)
{
    return text(check(folder));
}

} // namespace outputfolder
