// Recordings played back reach a real window on the X server exactly as recorded, end when
// and how they should, and a stop leaves nothing held down.
#include "engine/recording_player.h"
#include "engine/setup_record.h"
#include "platform/input.h"
#include "support/probe_window.h"
#include "support/recording_files.h"
#include "support/x11_query.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

using platform::MouseButton;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;
using testsupport::writeRecording;

Q_DECLARE_METATYPE(QList<MouseEventRecord>)

namespace {

enum Mode { OwnThread, CallerThread };

MouseEventRecord ev(int code, int delay, int x, int y, int wheel = 0)
{
    return testsupport::mouseEvent(code, delay, x, y, wheel);
}

Qt::MouseButton qtButton(int code)
{
    switch (code) {
    case 2:
    case 4: return Qt::LeftButton;
    case 8:
    case 16: return Qt::RightButton;
    case 32:
    case 64: return Qt::MiddleButton;
    case 128:
    case 256: return Qt::BackButton;
    case 3:
    case 9: return Qt::ForwardButton;
    }
    return Qt::NoButton;
}

// One line per event as the probe saw it, or as a recording should arrive.
QString describe(ProbeEvent::Kind kind, QPoint pos, Qt::MouseButton button = Qt::NoButton, int wheel = 0)
{
    if (kind == ProbeEvent::DoubleClick)
        kind = ProbeEvent::Press; // a quick second press is still a press
    return QString("%1 %2,%3 b%4 w%5")
        .arg(testsupport::kindName(kind))
        .arg(pos.x())
        .arg(pos.y())
        .arg(int(button))
        .arg(wheel);
}

QStringList seen(const QList<ProbeEvent> &events)
{
    QStringList out;
    for (const ProbeEvent &e : events)
        out << describe(e.kind, e.globalPos, e.button, e.angleDelta.y());
    return out;
}

// What the probe must see: moves where the cursor changes place, then each button or wheel
// notch where it was recorded.
QStringList expected(const QList<MouseEventRecord> &events, QPoint cursor)
{
    QStringList out;
    for (const MouseEventRecord &e : events) {
        if (e.pos() != cursor)
            out << describe(ProbeEvent::Move, e.pos());
        cursor = e.pos();
        const Qt::MouseButton b = qtButton(e.code);
        if (e.code == 0) {
            for (int i = 0; i < std::abs(e.wheelDelta) / 120; ++i)
                out << describe(ProbeEvent::Wheel, e.pos(), Qt::NoButton, e.wheelDelta > 0 ? 120 : -120);
        } else if (b != Qt::NoButton) {
            const bool down = e.code == 2 || e.code == 8 || e.code == 32 || e.code == 128 || e.code == 3;
            out << describe(down ? ProbeEvent::Press : ProbeEvent::Release, e.pos(), b);
        }
    }
    return out;
}

// The probe's events without the easing moves between recorded events: a move counts where the
// recording puts the cursor and the cursor was not there already.
QList<ProbeEvent> recordedOnly(
    const QList<ProbeEvent> &events, const QList<MouseEventRecord> &recorded, QPoint from)
{
    QSet<QPair<int, int>> places;
    for (const MouseEventRecord &e : recorded)
        places.insert({ e.x, e.y });
    QList<ProbeEvent> out;
    QPoint at = from;
    for (const ProbeEvent &e : events) {
        if (e.kind == ProbeEvent::Move) {
            if (e.globalPos == at || !places.contains({ e.globalPos.x(), e.globalPos.y() }))
                continue;
            at = e.globalPos;
        }
        out << e;
    }
    return out;
}

qint64 sumOfDelays(const QList<MouseEventRecord> &events)
{
    qint64 sum = 0;
    for (const MouseEventRecord &e : events)
        sum += std::max(0, e.delay);
    return sum;
}

void start(MouseWork1 &player, Mode mode)
{
    if (mode == OwnThread)
        player.start();
    else
        player.startPlayback();
}

// A drag with every button kind, clicks, the wheel both ways, and two odd lines.
QList<MouseEventRecord> everyKindOfEvent()
{
    return {
        ev(1, 10, 100, 100),
        ev(2, 15, 100, 100),
        ev(1, 12, 140, 120),
        ev(1, 12, 180, 150),
        ev(4, 20, 180, 150),
        ev(1, 10, 400, 300),
        ev(8, 10, 400, 300),
        ev(16, 25, 400, 300),
        ev(1, 10, 500, 500),
        ev(0, 15, 500, 500, -120),
        ev(0, 15, 500, 500, 240),
        ev(1, 10, 600, 200),
        ev(32, 10, 600, 200),
        ev(64, 20, 600, 200),
        ev(1, 10, 700, 250),
        ev(128, 10, 700, 250),
        ev(256, 20, 700, 250),
        ev(1, 10, 800, 260),
        ev(3, 10, 800, 260),
        ev(9, 20, 800, 260),
        ev(1, 10, 900, 900),
        // A code no recorder writes only moves; a negative delay (a recording across
        // midnight) counts as none.
        ev(5, 10, 950, 950),
        ev(1, -20, 960, 940),
    };
}

} // namespace

class TestRecordingPlayerX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playsExactlyAsRecorded_data();
    void playsExactlyAsRecorded();
    void easesTowardTheNextEvent_data();
    void easesTowardTheNextEvent();
    void nothingToPlayEndsFalse_data();
    void nothingToPlayEndsFalse();
    void slowReaderIsWaitedFor();
    void longRecordingIsStreamed();
    void jitterStaysWithinAmplitude_data();
    void jitterStaysWithinAmplitude();
    void stopMidDragReleases_data();
    void stopMidDragReleases();
    void stopAndRestartHundredTimes_data();
    void stopAndRestartHundredTimes();
    void destroyedWhilePlaying_data();
    void destroyedWhilePlaying();
    void playsInAnotherThreadsLoop();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Every event sent so far has reached the probe once a marker move has.
    void settle();
    // What the probe has received of a playback (after settle(), without its marker move),
    // easing moves left out.
    QList<ProbeEvent> playedEvents(const QList<MouseEventRecord> &recorded, QPoint from);
    void addModes();

    QTemporaryDir m_dir;
    std::unique_ptr<ProbeWindow> m_probe;
    SetUpRecord m_settings;
};

void TestRecordingPlayerX11::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Every move must arrive as its own event, also when the test's thread is late to read them.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    m_probe = std::make_unique<ProbeWindow>(QRect(0, 0, 1920, 1080));
    m_probe->setRecordMoves(true);
    QVERIFY(m_probe->showAndWait());
}

void TestRecordingPlayerX11::init()
{
    m_settings = SetUpRecord();
    settle();
    m_probe->clear();
}

void TestRecordingPlayerX11::cleanup()
{
    platform::input().releaseAll();
}

void TestRecordingPlayerX11::settle()
{
    static int flip = 0;
    const QPoint marker(1 + (++flip % 2), 1);
    platform::input().moveTo(marker);
    QVERIFY(m_probe->waitFor([&](const QList<ProbeEvent> &ev) {
        return !ev.isEmpty() && ev.last().kind == ProbeEvent::Move && ev.last().globalPos == marker;
    }));
    // No click of a test may pair with one of the test before into a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
}

QList<ProbeEvent> TestRecordingPlayerX11::playedEvents(const QList<MouseEventRecord> &recorded, QPoint from)
{
    settle();
    QList<ProbeEvent> events = m_probe->events();
    if (!events.isEmpty())
        events.removeLast(); // the marker
    return recordedOnly(events, recorded, from);
}

void TestRecordingPlayerX11::addModes()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("own thread") << int(OwnThread);
    QTest::newRow("caller's thread") << int(CallerThread);
}

void TestRecordingPlayerX11::playsExactlyAsRecorded_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("own thread, lf") << int(OwnThread) << QByteArray("\n");
    QTest::newRow("caller's thread, lf") << int(CallerThread) << QByteArray("\n");
    QTest::newRow("own thread, crlf") << int(OwnThread) << QByteArray("\r\n");
}

void TestRecordingPlayerX11::playsExactlyAsRecorded()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, eol);
    const QList<MouseEventRecord> events = everyKindOfEvent();
    QVERIFY(writeRecording(path("all.tvmr"), events, eol.constData()));
    const QPoint from = platform::input().cursorPos();

    MouseWork1 player(&m_settings, QString());
    player.setFile(path("all.tvmr"));
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    QElapsedTimer clock;
    clock.start();
    start(player, Mode(mode));
    QVERIFY(ended.wait(10000));
    // Not before the last event was due.
    QVERIFY2(clock.elapsed() >= sumOfDelays(events), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), true);

    const QStringList want = expected(events, from);
    QVERIFY(m_probe->waitFor([&](const QList<ProbeEvent> &ev) { return ev.size() >= want.size(); }));
    QCOMPARE(seen(playedEvents(events, from)), want);
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(!player.isPlaying());
    stopPlaybackThread(&player);
    QVERIFY(player.wait(5000));
}

void TestRecordingPlayerX11::easesTowardTheNextEvent_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("jitter");
    QTest::newRow("own thread") << int(OwnThread) << false;
    QTest::newRow("caller's thread") << int(CallerThread) << false;
    QTest::newRow("own thread, jitter") << int(OwnThread) << true;
}

void TestRecordingPlayerX11::easesTowardTheNextEvent()
{
    QFETCH(int, mode);
    QFETCH(bool, jitter);
    // Eleven moves 100 ms apart along a line, then a click at the last one. While each waits, the
    // cursor starts from the one before it toward it in the first 10 ms: about a tenth of the way
    // (further, up to nearly there, while a jitter holds the event back). Easing is done on time
    // or not at all, so on a busy machine some stretches may go without it.
    QList<QPoint> line;
    for (int i = 0; i < 11; ++i)
        line << QPoint(200 + 100 * i, 400 + 10 * i);
    QList<MouseEventRecord> events;
    for (const QPoint &p : line)
        events << ev(1, 100, p.x(), p.y());
    events << ev(2, 60, line.last().x(), line.last().y()) << ev(4, 0, line.last().x(), line.last().y());
    QVERIFY(writeRecording(path("ease.tvmr"), events));
    m_settings.randomPlaybackDelayOn = jitter ? 1 : 0;
    m_settings.randomIntervalMaxMs = 20;
    const QPoint from = platform::input().cursorPos();
    MouseWork1 player(&m_settings, path("ease.tvmr"));
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    start(player, Mode(mode));
    QVERIFY(ended.wait(20000));
    settle();
    QList<ProbeEvent> got = m_probe->events();
    got.removeLast();

    // Every move to a place the recording does not name lies on the way from one point of the
    // line toward the next, and comes after that point's own move and before the next one's.
    int eased = 0;
    int reached = -1; // the last point of the line the cursor was moved to
    for (const ProbeEvent &e : got) {
        if (e.kind != ProbeEvent::Move)
            continue;
        const int at = line.indexOf(e.globalPos);
        if (at >= 0) {
            reached = std::max(reached, at);
            continue;
        }
        ++eased;
        const int i = (e.globalPos.x() - 200) / 100;
        QVERIFY2(i >= 0 && i + 1 < line.size() && i == reached,
            qPrintable(QString("%1,%2").arg(e.globalPos.x()).arg(e.globalPos.y())));
        const QPoint a = line[i], b = line[i + 1];
        const int share = (e.globalPos.x() - a.x()) * 1000 / (b.x() - a.x());
        QVERIFY2(e.globalPos == MyDefine::stepTowards(a, b, 1000, share) && share <= (jitter ? 999 : 100),
            qPrintable(QString("%1,%2").arg(e.globalPos.x()).arg(e.globalPos.y())));
    }
    QVERIFY2(eased > 0, "no easing at all");
    // Besides the easing, the recording played as it is.
    QCOMPARE(seen(recordedOnly(got, events, from)), expected(events, from));
    stopPlaybackThread(&player);
    QVERIFY(player.wait(5000));
}

void TestRecordingPlayerX11::nothingToPlayEndsFalse_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // null: not written
    for (int mode : { int(OwnThread), int(CallerThread) }) {
        const char *m = mode == OwnThread ? "own thread" : "caller's thread";
        QTest::addRow("missing, %s", m) << mode << "missing.tvmr" << QByteArray();
        QTest::addRow("empty, %s", m) << mode << "empty.tvmr" << QByteArray("");
        QTest::addRow("only damaged lines, %s", m) << mode << "damaged.tvmr" << QByteArray("\n\nxyz\n1:2\n");
        QTest::addRow("a folder, %s", m) << mode << "" << QByteArray();
    }
}

void TestRecordingPlayerX11::nothingToPlayEndsFalse()
{
    QFETCH(int, mode);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    if (!content.isNull()) {
        QFile f(path(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    MouseWork1 player(&m_settings, QString());
    player.setFile(file.isEmpty() ? m_dir.path() : path(file));
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    start(player, Mode(mode));
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    stopPlaybackThread(&player);
    QVERIFY(player.wait(5000));
    QVERIFY(m_probe->events().isEmpty());
}

void TestRecordingPlayerX11::slowReaderIsWaitedFor()
{
    // A reader that has nothing yet, or falls behind, is not the end of the recording: through
    // a pipe, the first events come 150 ms after the start and the rest 150 ms later.
    const QString fifo = path("slow.tvmr");
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QList<MouseEventRecord> events = { ev(1, 0, 300, 300), ev(2, 5, 300, 300), ev(1, 5, 320, 310),
        ev(1, 5, 340, 320), ev(4, 5, 340, 320), ev(1, 5, 360, 330) };
    QThread *writer = QThread::create([&] {
        QFile f(fifo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        QThread::msleep(150);
        for (int i = 0; i < 3; ++i)
            f.write(MyDefine::formatRecordLine(events[i]).toUtf8() + "\n");
        QThread::msleep(150);
        for (int i = 3; i < events.size(); ++i)
            f.write(MyDefine::formatRecordLine(events[i]).toUtf8() + "\n");
    });
    writer->start();
    const QPoint from = platform::input().cursorPos();

    MouseWork1 player(&m_settings, fifo);
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    player.start();
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QVERIFY(writer->wait(5000));
    delete writer;
    QCOMPARE(seen(playedEvents(events, from)), expected(events, from));
    stopPlaybackThread(&player);
}

void TestRecordingPlayerX11::longRecordingIsStreamed()
{
    QList<MouseEventRecord> events;
    for (int i = 0; i < 5000; ++i)
        events << ev(1, i % 2, 200 + i % 400, 200 + (i / 400) * 10);
    events << ev(2, 1, 50, 50) << ev(4, 1, 50, 50);
    QVERIFY(writeRecording(path("long.tvmr"), events));

    MouseWork1 player(&m_settings, QString());
    player.setFile(path("long.tvmr"));
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    int most = 0;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, player.queuedEvents()); });
    sampler.start(1);
    player.start();
    QVERIFY(QTest::qWaitFor([&] { return most >= PlaybackQueue::kCapacity - 10; }, 5000));
    QVERIFY(ended.wait(60000));
    sampler.stop();
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QVERIFY2(most <= PlaybackQueue::kCapacity, qPrintable(QString::number(most)));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1));
    QCOMPARE(m_probe->events(ProbeEvent::Release).last().globalPos, QPoint(50, 50));
    stopPlaybackThread(&player);
}

void TestRecordingPlayerX11::jitterStaysWithinAmplitude_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("amplitude");
    QTest::newRow("off") << false << 25;
    QTest::newRow("on, 25 ms") << true << 25;
    QTest::newRow("on, negative amplitude") << true << -25;
}

void TestRecordingPlayerX11::jitterStaysWithinAmplitude()
{
    QFETCH(bool, on);
    QFETCH(int, amplitude);
    const int a = std::abs(amplitude);
    const int delay = 70;
    // Wheel notches at one place: each arrives as one event, and nothing is eased between them.
    QList<MouseEventRecord> events;
    for (int i = 0; i < 30; ++i)
        events << ev(0, i ? delay : 200, 300, 400, 120);
    QVERIFY(writeRecording(path("jitter.tvmr"), events));
    m_settings.randomPlaybackDelayOn = on ? 1 : 0;
    m_settings.randomIntervalMaxMs = amplitude;

    QElapsedTimer clock;
    QList<qint64> arrivals; // ns from the start call
    struct Filter : QObject
    {
        std::function<void()> seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Wheel)
                seen();
            return false;
        }
    } filter;
    filter.seen = [&] { arrivals.append(clock.nsecsElapsed()); };
    m_probe->installEventFilter(&filter);

    MouseWork1 player(&m_settings, path("jitter.tvmr"));
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    clock.start();
    player.start();
    QVERIFY(ended.wait(20000));
    settle();
    m_probe->removeEventFilter(&filter);
    stopPlaybackThread(&player);
    QCOMPARE(arrivals.size(), events.size());

    // Event i is due at the start plus the recorded delays before it, moved by its own jitter
    // in [-a, a]. It can arrive late (a loaded machine, the way to the window) but never
    // earlier than its jitter allows, so the jitter does not add up toward early. How late
    // events come with the jitter on is bench_playback's measure: it depends on the machine.
    qint64 due = 0;
    int moved = 0;
    for (int i = 0; i < events.size(); ++i) {
        due += events[i].delay;
        const double offset = double(arrivals[i]) / 1e6 - double(due);
        const int span = on ? a : 0;
        QVERIFY2(offset >= -span, qPrintable(QString("event %1 offset %2 ms").arg(i).arg(offset)));
        if (i && std::abs(double(arrivals[i] - arrivals[i - 1]) / 1e6 - delay) > a / 4.0)
            ++moved;
    }
    if (on)
        QVERIFY2(moved >= 5, qPrintable(QString("only %1 intervals moved").arg(moved)));
}

void TestRecordingPlayerX11::stopMidDragReleases_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("up");
    for (int mode : { int(OwnThread), int(CallerThread) }) {
        const char *m = mode == OwnThread ? "own thread" : "caller's thread";
        QTest::addRow("left, %s", m) << mode << 2 << 4;
        QTest::addRow("right, %s", m) << mode << 8 << 16;
        QTest::addRow("middle, %s", m) << mode << 32 << 64;
        QTest::addRow("back, %s", m) << mode << 128 << 256;
        QTest::addRow("forward, %s", m) << mode << 3 << 9;
    }
}

void TestRecordingPlayerX11::stopMidDragReleases()
{
    QFETCH(int, mode);
    QFETCH(int, down);
    QFETCH(int, up);
    const QList<MouseEventRecord> events = { ev(1, 5, 250, 250), ev(down, 5, 250, 250), ev(1, 10, 270, 260),
        ev(1, 10, 290, 270), ev(1, 600000, 310, 280), ev(up, 5, 310, 280) };
    QVERIFY(writeRecording(path("drag.tvmr"), events));
    MouseWork1 player(&m_settings, path("drag.tvmr"));
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    start(player, Mode(mode));
    QVERIFY(m_probe->waitFor([](const QList<ProbeEvent> &ev) {
        return !ev.isEmpty() && ev.last().kind == ProbeEvent::Move && ev.last().globalPos == QPoint(290, 270);
    }));
    QCOMPARE(m_probe->events(ProbeEvent::Press).size(), 1);

    stopPlaybackThread(&player);
    // Released before stop() returned, whichever thread plays.
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(!platform::input().isHeld(MouseButton::Left));
    QVERIFY(!platform::input().isHeld(MouseButton::X1));
    QVERIFY(!platform::input().isHeld(MouseButton::X2));
    QVERIFY(player.wait(5000));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1));
    QCOMPARE(m_probe->events(ProbeEvent::Release).first().button, qtButton(down));
    settle();
    QCOMPARE(ended.count(), 0); // a stop is not an end
    QVERIFY(!player.isPlaying());
}

void TestRecordingPlayerX11::stopAndRestartHundredTimes_data()
{
    addModes();
}

void TestRecordingPlayerX11::stopAndRestartHundredTimes()
{
    QFETCH(int, mode);
    const QList<MouseEventRecord> events = { ev(1, 0, 600, 600), ev(2, 1, 600, 600), ev(1, 3, 620, 610),
        ev(4, 3, 620, 610), ev(1, 3, 650, 650), ev(8, 2, 650, 650), ev(16, 2, 650, 650) };
    QVERIFY(writeRecording(path("short.tvmr"), events));
    // The loop plays one that cannot end by itself before it is stopped.
    QVERIFY(writeRecording(path("long.tvmr"), QList<MouseEventRecord>(events) << ev(1, 600000, 0, 0)));
    MouseWork1 player(&m_settings, QString());
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    for (int i = 0; i < 100; ++i) {
        player.setFile(path("long.tvmr"));
        if (i % 4 == 1)
            platform::input().moveTo(QPoint(10, 10));
        start(player, Mode(mode));
        QVERIFY(player.isPlaying());
        if (i % 4 == 1) // stopped once it has begun to play
            QVERIFY(m_probe->waitFor([](const QList<ProbeEvent> &ev) {
                return !ev.isEmpty() && ev.last().globalPos != QPoint(10, 10);
            }));
        else if (i % 4 == 2)
            QTest::qWait(1);
        stopPlaybackThread(&player);
        QCOMPARE(testsupport::serverButtonMask(), 0u);
        m_probe->clear();
    }
    QCOMPARE(ended.count(), 0);

    // After all that, a playback still runs whole and from its first line.
    settle();
    m_probe->clear();
    const QPoint from = platform::input().cursorPos();
    player.setFile(path("short.tvmr"));
    start(player, Mode(mode));
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QCOMPARE(seen(playedEvents(events, from)), expected(events, from));
    stopPlaybackThread(&player);
}

void TestRecordingPlayerX11::destroyedWhilePlaying_data()
{
    addModes();
}

void TestRecordingPlayerX11::destroyedWhilePlaying()
{
    QFETCH(int, mode);
    QList<MouseEventRecord> events = { ev(1, 5, 150, 150), ev(2, 5, 150, 150) };
    for (int i = 0; i < 2000; ++i)
        events << ev(1, 20, 150 + i % 500, 160);
    QVERIFY(writeRecording(path("destroy.tvmr"), events));
    auto player = std::make_unique<MouseWork1>(&m_settings, path("destroy.tvmr"));
    start(*player, Mode(mode));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1));
    QVERIFY(QTest::qWaitFor([] { return testsupport::serverButtonMask() == 1u; }));
    player.reset();
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

void TestRecordingPlayerX11::playsInAnotherThreadsLoop()
{
    // As a macro runner does it: the player lives in a worker thread with an event loop and
    // plays there; its end arrives in that thread, which stops it.
    const QList<MouseEventRecord> events = { ev(1, 5, 700, 700), ev(2, 10, 700, 700), ev(1, 10, 720, 710),
        ev(4, 10, 720, 710), ev(0, 10, 720, 710, 120) };
    QVERIFY(writeRecording(path("worker.tvmr"), events));
    const QPoint from = platform::input().cursorPos();

    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    std::atomic<int> result { -1 };
    std::atomic<bool> endedInWorker { false };
    QMetaObject::invokeMethod(&context, [&] {
        auto *p = new MouseWork1(&m_settings, QString(), &context);
        p->setFile(path("worker.tvmr"));
        connect(p, &MouseWork1::threadEnd, p, [&, p](bool ok) {
            endedInWorker = QThread::currentThread() == &worker;
            stopPlaybackThread(p);
            p->deleteLater();
            result = ok ? 1 : 0;
        });
        p->startPlayback();
    });
    QVERIFY(QTest::qWaitFor([&] { return result.load() != -1; }, 20000));
    QCOMPARE(result.load(), 1);
    QVERIFY(endedInWorker.load());
    QCOMPARE(seen(playedEvents(events, from)), expected(events, from));
    worker.quit();
    QVERIFY(worker.wait(5000));
}

QTEST_MAIN(TestRecordingPlayerX11)
#include "test_recording_player_x11.moc"
