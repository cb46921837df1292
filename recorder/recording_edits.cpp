#include "recorder/recording_edits.h"

#include "platform/save_file.h"
#include "widgets/name_folder_dialog.h"

#include <QSet>

#include <algorithm>
#include <climits>

namespace recedit {

namespace {
constexpr int kWaitSearch = -10;
const QString kWaitName = QStringLiteral("等待");
} // namespace

int actionCount(const QList<MouseEventRecord> &events, int fixedDelayMs)
{
    int waits = 0;
    for (const MouseEventRecord &e : events)
        waits += hasWaitRow(e, fixedDelayMs);
    return events.size() + waits;
}

QList<int> filterIndices(const QList<MouseEventRecord> &events, int code, int fixedDelayMs)
{
    QList<int> indices;
    if (code == -1)
        return indices;
    // The wait search leaves out waits of exactly one millisecond over the fixed delay.
    const qint64 waitLimit = qint64(fixedDelayMs) + 1;
    for (int i = 0; i < events.size(); ++i) {
        const MouseEventRecord &e = events[i];
        if (code == kWaitSearch ? e.delay > waitLimit : e.code == code)
            indices << i;
    }
    return indices;
}

int searchCode(const QString &text)
{
    return text == kWaitName ? kWaitSearch : MyDefine::eventCode(text);
}

QVector<int> applyDeletions(
    QList<MouseEventRecord> &events, const QList<RemovalBatch> &batches, int fixedDelayMs)
{
    const int n = events.size();
    QVector<qint64> delay(n);
    for (int i = 0; i < n; ++i)
        delay[i] = events[i].delay;
    QVector<bool> removed(n, false);
    QSet<int> waitsTaken;
    for (const RemovalBatch &batch : batches)
        for (const RemovedRow &r : batch) {
            if (r.eventIndex < 0 || r.eventIndex >= n)
                continue;
            if (r.kind == RemovedRow::Wait) {
                if (!waitsTaken.contains(r.eventIndex)) {
                    waitsTaken.insert(r.eventIndex);
                    delay[r.eventIndex] -= r.waitMs;
                }
            } else {
                removed[r.eventIndex] = true;
            }
        }

    // From the last event down, so "the next event" is always the next one that stays.
    int next = -1;
    for (int i = n - 1; i >= 0; --i) {
        if (!removed[i]) {
            next = i;
            continue;
        }
        if (delay[i] > fixedDelayMs && next >= 0)
            delay[next] += delay[i];
    }

    QVector<int> newIndex(n + 1);
    QList<MouseEventRecord> kept;
    kept.reserve(n);
    for (int i = 0; i < n; ++i) {
        newIndex[i] = kept.size();
        if (removed[i])
            continue;
        MouseEventRecord e = events[i];
        e.delay = std::int32_t(std::clamp<qint64>(delay[i], INT_MIN, INT_MAX));
        kept << e;
    }
    newIndex[n] = kept.size();
    events = std::move(kept);
    return newIndex;
}

bool writeRecording(const QString &path, const QList<MouseEventRecord> &events, QString *error)
{
    QByteArray text;
    for (const MouseEventRecord &e : events) {
        text += MyDefine::formatRecordLine(e).toLatin1();
        text += '\n';
    }
    return platform::saveFileWhole(path, text, error);
}

QString renameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("文件名不能为空");
    if (NameFolderDialog::hasForbiddenCharacter(name))
        return NameFolderDialog::forbiddenText();
    return QString();
}

} // namespace recedit
