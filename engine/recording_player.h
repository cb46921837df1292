#pragma once

#include "engine/recording_reader.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

struct SetUpRecord;
class PlaybackSession;

// The events a reader has read and its player has not yet taken. Every access holds
// playbackQueueMutex().
struct PlaybackQueue
{
    // A long recording is streamed, never held in memory whole.
    static constexpr int kCapacity = 500;

    QList<MouseEventRecord> events;
    QWaitCondition changed; // an event added or taken, the reader ended, or a stop
    bool readerDone = false;
    bool readerOk = true; // false when the file could not be opened or read
};

// The one lock of every playback queue in the process.
QMutex &playbackQueueMutex();

// Streams a recording file into its player's queue, waiting while the queue is full.
class MouseData : public QThread
{
    Q_OBJECT
public:
    MouseData(const QString &path, PlaybackQueue *queue, QObject *parent = nullptr);
    ~MouseData() override;

    // Takes effect at the next start.
    void setPath(const QString &path);
    // Asks the reader to end soon, also while it waits for room in the queue.
    void requestStop();
    // Forgets an earlier stop request; called before each start.
    void clearStop();

signals:
    // Once per start, whatever ended the reading.
    void threadEnd();

protected:
    void run() override;

private:
    QString m_path;
    PlaybackQueue *m_queue;
    std::atomic<bool> m_stop { false };
};

// Plays a recording file back with its recorded timing: in its own thread (start()) or in the
// calling thread's event loop (startPlayback()). Each event is due at the start call plus the
// recorded delays up to it, on a monotonic clock, so timing does not drift however long the
// recording and nothing depends on the time of day. While an event waits for its time, the
// cursor is eased from the previous event's position toward the event's own, once a
// millisecond in the first 10 ms after the previous event's time and past the event's own
// recorded time (when its jitter holds it back): every eased point lies on the way between two
// consecutive recorded positions, and nothing moves between a press and a release recorded at
// one place. Easing never delays an event.
class MouseWork1 : public QThread
{
    Q_OBJECT
public:
    // settings (not owned, may be null) gives the timing jitter: randomPlaybackDelayOn and
    // randomIntervalMaxMs, read when a playback starts.
    MouseWork1(const SetUpRecord *settings, const QString &path, QObject *parent = nullptr);
    // Stops a playback, releases what it holds and waits for both threads. Delete the player in
    // the thread it belongs to.
    ~MouseWork1() override;

    // The recording file (with its extension) for the next start.
    void setFile(const QString &path);

    // Plays in the player's own thread. Does nothing while a playback runs; a player that has
    // ended or was stopped is let finish and started afresh (hides QThread::start so that a
    // stop followed at once by a start works). False when nothing plays: the stopped playback's
    // thread did not finish in time, and no threadEnd will follow.
    bool start(QThread::Priority priority = QThread::InheritPriority);
    // Plays in the calling thread, which must be the player's own thread (thread()) and run an
    // event loop, as a macro runner's does. Returns at once; threadEnd(ok) reports the end.
    void startPlayback();
    // Ends the playback from any thread: the reader stops, the queue empties and every button
    // the playback holds is released before this returns. No threadEnd follows. Callers then
    // quit() the player's thread (stopPlaybackThread does both).
    void stop();

    bool isPlaying() const { return m_playing.load(); }
    // Events read ahead and not yet played: never more than PlaybackQueue::kCapacity.
    int queuedEvents() const;

signals:
    // Once per start when the playback ends by itself: true after the last event of a file
    // that was read whole, false when there was nothing to play (missing, unreadable or empty
    // file) or the file could not be read to its end.
    void threadEnd(bool ok);

protected:
    void run() override;

private:
    friend class PlaybackSession;

    bool prepareStart();
    std::unique_ptr<PlaybackSession> beginSession(bool ownThread);
    void playTick(PlaybackSession &s);
    bool takeHead(PlaybackSession &s);
    bool send(PlaybackSession &s, const MouseEventRecord &event);
    bool ease(PlaybackSession &s, qint64 stepNs);
    qint64 nextEaseStep(PlaybackSession &s, qint64 now);
    void finish(PlaybackSession &s, bool ok);
    void endStopped(PlaybackSession &s);
    void releaseHeldLocked();
    void retireCallerSession();
    bool stillCurrent(const PlaybackSession &s) const;
    int jitterFromSettings() const;

    const SetUpRecord *m_settings;
    mutable QMutex m_pathMutex;
    QString m_path;

    PlaybackQueue m_queue;
    std::unique_ptr<MouseData> m_reader;

    std::atomic<bool> m_playing { false };
    // Bumped by every start and stop; a session whose number is no longer current does nothing.
    std::atomic<quint64> m_generation { 0 };
    std::atomic<quint64> m_startGeneration { 0 };
    std::atomic<int> m_jitterMs { 0 };
    QElapsedTimer m_startedAt; // set by the start call, before the playing thread reads it

    // Sending an event and releasing on stop exclude each other, so nothing is pressed after
    // stop() has returned.
    QMutex m_inputMutex;
    unsigned m_held = 0; // bits of platform::MouseButton pressed by the playback

    // The playback of startPlayback(), living in this object's thread.
    std::unique_ptr<PlaybackSession> m_callerSession;
};

// stop() followed by quit() on the player's thread; returns at once.
void stopPlaybackThread(MouseWork1 *player);

namespace MyDefine {

// The point elapsed/total of the way from `from` to `to`, each axis truncated toward zero;
// `from` when elapsed lies outside [0, total] or total is 0.
QPoint stepTowards(QPoint from, QPoint to, int total, int elapsed);

} // namespace MyDefine
