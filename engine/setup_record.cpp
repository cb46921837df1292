/*
 * Reads the settings record from the start of the state file and converts its fixed-size
 * zero-terminated UTF-8 fields to and from QString. Stored bytes are laid over a default record,
 * so a short file keeps the defaults.
 */
#include "engine/setup_record.h"

#include "engine/engine_log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

QString SetUpRecord::outputDirText() const
{
    return MyDefine::fieldText(outputDir, sizeof outputDir);
}

namespace MyDefine {

QString fieldText(const char *field, std::size_t size)
{
    const void *nul = std::memchr(field, 0, size);
    const std::size_t length = nul ? std::size_t(static_cast<const char *>(nul) - field) : size;
    return QString::fromUtf8(field, int(length));
}

bool setFieldText(char *field, std::size_t size, const QString &text)
{
    std::memset(field, 0, size);
    if (size == 0)
        return text.isEmpty();
    const QByteArray utf8 = text.toUtf8();
    // With size 3 and "aé" (bytes 61 C3 A9), n starts at 2. Byte 2 is a continuation byte, so n
    // drops to 1: only "a" is written, and the result is false.
    std::size_t n = std::min<std::size_t>(std::size_t(utf8.size()), size - 1);
    // Back up over continuation bytes so the cut never splits a character.
    if (n < std::size_t(utf8.size()))
        while (n > 0 && (std::uint8_t(utf8[int(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, utf8.constData(), n);
    return n == std::size_t(utf8.size());
}

SetUpRecord settingsFromBytes(const QByteArray &data)
{
    SetUpRecord record;
    const std::size_t n = std::min<std::size_t>(std::size_t(data.size()), sizeof record);
    if (n < sizeof record)
        qCDebug(lcEngine) << "settings record short by" << sizeof record - n
                          << "bytes; the rest is the default";
    // Copying only n bytes onto a default record leaves the missing tail at its defaults, so a
    // short file still gives fixedDelayMs 10.
    std::memcpy(&record, data.constData(), n);
    return record;
}

QString stateFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Event1.tvmr";
}

SetUpRecord *readSettings(SetUpRecord *dest)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath("."))
        qCDebug(lcEngine) << "无法创建文件";

    QFile file(folder + "/Event1.tvmr");
    // A missing or unreadable file gives the default record, not an error.
    if (!file.open(QIODevice::ReadOnly)) {
        *dest = SetUpRecord();
        return dest;
    }
    // Only the record is ours; the scheduler's tasks follow it in the same file.
    *dest = settingsFromBytes(file.read(sizeof(SetUpRecord)));
    return dest;
}

} // namespace MyDefine
