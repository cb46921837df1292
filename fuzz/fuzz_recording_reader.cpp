// Arbitrary bytes as a recording file, a recording list and a state file: the readers must
// neither crash nor read past the data, and what they read must write back to the same events.
#include "engine/recording_reader.h"
#include "engine/setup_record.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The diagnostics about damaged input would only slow the run down.
    QLoggingCategory::setFilterRules("plenvo.*=false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy that ends exactly at the input, so an over-read is caught by the sanitizer.
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QList<MouseEventRecord> events = MyDefine::parseRecording(&buffer);
    for (const MouseEventRecord &e : events) {
        bool ok = false;
        const MouseEventRecord again = MyDefine::parseRecordLine(MyDefine::formatRecordLine(e), &ok);
        if (!ok || !(again == e))
            std::abort();
    }

    const QString text = QString::fromUtf8(bytes);
    bool ok = false;
    const qint64 v = MyDefine::parseDecimal64(text, &ok);
    if (ok && MyDefine::pointFromPacked(v) != MyDefine::pointFromPacked(MyDefine::packPoint(MyDefine::pointFromPacked(v))))
        std::abort();
    MyDefine::parsePointText(text);
    MyDefine::eventName(MyDefine::eventCode(text));

    for (const RecordingFileEntry &entry : MyDefine::parseRecordingList(bytes)) {
        entry.pathText();
        entry.nameText();
    }

    const SetUpRecord settings = MyDefine::settingsFromBytes(bytes);
    const std::size_t n = std::min(size, sizeof settings);
    if (std::memcmp(&settings, data, n) != 0)
        std::abort();
    settings.outputDirText();
    for (const HotKeyData &key : settings.hotKeys)
        MyDefine::fieldText(key.keyText, sizeof key.keyText);
    return 0;
}
