#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A recording is written, as it happens, into a partial file beside its target and moved into
// place when it stops. A partial file still there at the next start was left by a recording
// that never stopped (the program was killed, or lost its display): it holds every event up to
// then, and is kept as a recording of its own.
namespace partialrec {

// The partial file of a recording into target: "<target>.part", beside it.
QString partialPath(const QString &target);
// The recording a partial file was written for.
QString targetOf(const QString &partial);

// The partial files in those folders, sorted by name.
QStringList findLeftBehind(const QStringList &folders);

// Keeps a partial file that was left behind. It becomes its target when that is missing or
// empty (a new recording, whose row names it already); otherwise the target is the older
// recording and stays whole, and the partial becomes "<name> (n).tvmr" beside it, the first n
// from 2 whose file `taken` does not name. An empty partial beside a recording that holds
// events is removed (nothing was recorded). Returns the file the events are in now (empty when
// none: removed, or the move failed and the partial stays for the next start).
QString keepLeftBehind(const QString &partial, const std::function<bool(const QString &)> &taken);

} // namespace partialrec
