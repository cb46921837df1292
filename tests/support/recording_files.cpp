/*
 * Builds MouseEventRecord values and writes them to a file, one MyDefine::formatRecordLine line
 * per event, encoded as UTF-8.
 */
#include "recording_files.h"

#include <QFile>

namespace testsupport {

MouseEventRecord mouseEvent(int code, int delay, int x, int y, int wheelDelta)
{
    MouseEventRecord r;
    r.code = code;
    r.delay = delay;
    r.x = x;
    r.y = y;
    r.wheelDelta = wheelDelta;
    return r;
}

// Returns false if opening, any write or the final flush fails; the lines written before a failure
// remain in the file.
bool writeRecording(const QString &path, const QList<MouseEventRecord> &events, const char *eol)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const MouseEventRecord &e : events)
        if (f.write(MyDefine::formatRecordLine(e).toUtf8() + eol) < 0)
            return false;
    return f.flush();
}

} // namespace testsupport
