/*
 * Appends one tab-separated UTF-8 line per start to the log; false when the file cannot be opened
 * for appending or the write reports no bytes.
 */
#include "standins/standin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

bool recordStart(const QString &program, const QStringList &arguments)
{
    QString path = qEnvironmentVariable("PLENVO_STANDIN_LOG");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/plenvo/standin-starts.log");
    // mkpath creates every missing parent folder and is harmless when they already exist.
    QDir().mkpath(QFileInfo(path).path());
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return false;
    const QString line
        = QStringList { QDateTime::currentDateTime().toString(Qt::ISODateWithMs), program }.join('\t')
        + (arguments.isEmpty() ? QString() : QLatin1Char('\t') + arguments.join(QLatin1Char('\t')));
    return log.write(line.toUtf8() + '\n') > 0;
}
