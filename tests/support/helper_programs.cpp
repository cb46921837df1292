#include "helper_programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace testsupport {

QString helperProgram(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString uniqueHelperCopy(const QString &name, const QString &folder, const QString &tag)
{
    const QString copy = QDir(folder).filePath(
        QStringLiteral("%1_%2_%3").arg(name, tag).arg(QCoreApplication::applicationPid()));
    QFile::remove(copy);
    if (!QFile::copy(helperProgram(name), copy))
        return QString();
    QFile::setPermissions(copy,
        QFile::permissions(copy) | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
            | QFileDevice::ReadOther);
    return copy;
}

QStringList readReport(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace testsupport
