#pragma once

#include "engine/recording_reader.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>

// One table row taken out of the recording editor. Deleting rows changes only the table; the
// events go when the editor saves (recedit::applyDeletions).
struct RemovedRow
{
    enum Kind : std::int32_t { Wait = 0, Event = 1 };

    std::int32_t kind = Event;
    std::int32_t eventIndex = 0; // the row's event in the list as it stood at the last save
    std::int32_t row = 0; // table position when removed; -1: the event's rows were never shown
    std::int32_t waitMs = 0; // a wait row: the wait it showed

    bool operator==(const RemovedRow &o) const
    {
        return kind == o.kind && eventIndex == o.eventIndex && row == o.row && waitMs == o.waitMs;
    }
};

// The rows removed by one deletion, in the order they were removed.
using RemovalBatch = QList<RemovedRow>;

namespace recedit {

// An event whose delay exceeds the fixed delay is shown with a wait row of its own above it.
inline bool hasWaitRow(const MouseEventRecord &e, int fixedDelayMs)
{
    return e.delay > fixedDelayMs;
}

// The actions the editor counts: every event, plus one for each wait row.
int actionCount(const QList<MouseEventRecord> &events, int fixedDelayMs);

// The events a search shows, as indices: code -1 none (no filter), -10 the events with a wait
// of more than fixedDelayMs + 1, any other code the events with that code.
QList<int> filterIndices(const QList<MouseEventRecord> &events, int code, int fixedDelayMs);

// The search code of a text: an action name's code, -10 for "等待", -1 for anything else.
int searchCode(const QString &text);

// Applies every removal of the batches to the events, each entry naming its event by its index
// before this call; the same removal named twice counts once. A removed wait takes its time off
// its event; a removed event hands a wait that is still shown to the next remaining event.
// Returns, for every old index i (and for the old size), how many events stay before i: the new
// index of a remaining event, and of the event that follows a removed one.
QVector<int> applyDeletions(
    QList<MouseEventRecord> &events, const QList<RemovalBatch> &batches, int fixedDelayMs);

// Writes the events in the recorder's line format, replacing the file only once everything is
// written. False with the reason when it cannot.
bool writeRecording(const QString &path, const QList<MouseEventRecord> &events, QString *error);

// Why a recording cannot take this name (empty: it can).
QString renameProblem(const QString &name);

} // namespace recedit
