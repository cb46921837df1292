// The recorder writes exactly the lines the recording format asks for, filtered by the
// settings record and timed by the events' own timestamps; the recording list keeps its
// bytes and its id rule.
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "platform/fake_mouse_hook.h"
#include "platform/x11_mouse_hook.h"
#include "recorder/global_mouse_event.h"
#include "recorder/partial_recordings.h"
#include "recorder/recording_capture.h"
#include "recorder/recording_list.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/X.h>

#include <memory>
#include <optional>

using platform::MouseButton;
using platform::MouseHookEvent;

// QFETCH can only read columns whose types are declared metatypes: the optional hook event of
// coreEventsMap and the event lists of linesOfEvents.
Q_DECLARE_METATYPE(std::optional<MouseHookEvent>)
Q_DECLARE_METATYPE(QList<MouseHookEvent>)

namespace {

// Every field is set. Moves and wheel notches also carry Left as their button, which is why
// coreEventsMap compares buttons only for presses and releases.
MouseHookEvent hookEvent(MouseHookEvent::Type type, QPoint pos, quint32 time,
    MouseButton button = MouseButton::Left, int wheel = 0)
{
    MouseHookEvent e;
    e.type = type;
    e.pos = pos;
    e.time = time;
    e.button = button;
    e.wheelDelta = wheel;
    return e;
}

MouseHookEvent move(QPoint pos, quint32 t)
{
    return hookEvent(MouseHookEvent::Move, pos, t);
}
MouseHookEvent press(MouseButton b, QPoint pos, quint32 t)
{
    return hookEvent(MouseHookEvent::Press, pos, t, b);
}
MouseHookEvent release(MouseButton b, QPoint pos, quint32 t)
{
    return hookEvent(MouseHookEvent::Release, pos, t, b);
}
MouseHookEvent wheel(int delta, QPoint pos, quint32 t)
{
    return hookEvent(MouseHookEvent::Wheel, pos, t, MouseButton::Left, delta);
}

// A file that cannot be opened reads as "<missing>". It then differs from every real content, the
// empty one included, and it equals the marker that leftBehind_data uses for a target that never
// existed.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opening for writing truncates the file. The result is true only if every byte was written; empty
// data leaves an empty file and still counts as success.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Every filter is on and the real intervals are kept, so each injected event becomes one line
// carrying its own delay.
SetUpRecord recordEverything()
{
    SetUpRecord s;
    s.recordClicks = s.recordWheel = s.recordMoves = s.keepIntervals = 1;
    return s;
}

// The fake hook behind the process-wide relay, and a capture connected to it.
class Rig
{
public:
    // capture gets the address of this Rig's own copy of the settings, not the caller's. Events
    // injected into the fake reach the capture only through the relay's two signals, and only
    // while installHook is in effect.
    explicit Rig(const SetUpRecord &settings)
        : settings(settings)
        , capture(&this->settings)
    {
        // The raw pointer is taken before std::move hands the hook over; after the move, fake is
        // empty.
        auto fake = std::make_unique<platform::FakeMouseHook>();
        hook = fake.get();
        platform::setMouseHook(std::move(fake));
        connections << QObject::connect(GlobalMouseEvent::instance(), &GlobalMouseEvent::mouseEvent,
            [this](QMouseEvent *e) { capture.onHookMouse(e); });
        connections << QObject::connect(GlobalMouseEvent::instance(), &GlobalMouseEvent::wheelEvent,
            [this](QWheelEvent *e) { capture.onHookWheel(e); });
    }
    // Each test builds its own Rig. Disconnecting and clearing the process-wide hook keeps a later
    // Rig's capture from also receiving the relay's signals.
    ~Rig()
    {
        for (const auto &c : connections)
            QObject::disconnect(c);
        GlobalMouseEvent::removeHook();
        platform::setMouseHook(nullptr);
    }

    // Records the events into path, the recording beginning at start.
    bool record(const QString &path, quint32 start, const QList<MouseHookEvent> &events, bool append = false)
    {
        // The order matters. The file is opened first, then the fake clock is set, and begin takes
        // the start from that clock. For example, with a start of 1000, a press at 1153 gets a
        // delay of 153.
        if (!capture.open(path, append))
            return false;
        hook->setTime(start);
        capture.begin(hook->currentTime());
        if (!GlobalMouseEvent::installHook())
            return false;
        for (const MouseHookEvent &e : events)
            hook->inject(e);
        // The hook comes out before close, so no event can arrive after the file has been
        // finished.
        GlobalMouseEvent::removeHook();
        return capture.close();
    }

    // This member must stay declared before capture: members are built in declaration order, so
    // the settings exist before capture's constructor receives their address.
    SetUpRecord settings;
    RecordingCapture capture;
    platform::FakeMouseHook *hook = nullptr;
    QList<QMetaObject::Connection> connections;
};

// A list record as the page writes it.
RecordingFileEntry entry(std::uint8_t id, const QString &name, const QString &path, int startNum)
{
    // sizeof on the name and path arrays gives setFieldText the full length of each fixed-size
    // field.
    RecordingFileEntry e;
    e.id = id;
    recordinglist::setFieldText(e.name, sizeof e.name, name);
    recordinglist::setFieldText(e.path, sizeof e.path, path);
    e.startNum = startNum;
    return e;
}

} // namespace

// Covers how X core events become hook events, the lines the capture writes, the partial files,
// and the byte layout of the recording list.
class TestRecordingCapture : public QObject
{
    Q_OBJECT

private slots:
    void coreEventsMap_data();
    void coreEventsMap();
    void positionsOnXineramaScreens_data();
    void positionsOnXineramaScreens();
    void linesOfEvents_data();
    void linesOfEvents();
    void filters_data();
    void filters();
    void delaysComeFromTimestamps();
    void appendAndOverwrite_data();
    void appendAndOverwrite();
    void oldFileStaysWholeUntilClose();
    void leftBehind_data();
    void leftBehind();
    void unwritableTargetIsRefused();
    void hookInstallsOnce();

    void listIdsFollowTheRule();
    void listRoundTripsByteForByte();
    void listRowsKeepTheirRealNames();
    void listFileIsWrittenWhole();
    void longTextsAreCutAtCharacters();
};

// Buttons 1, 2 and 3 are left, middle and right. Presses of 4 and 5 are notches of +120 and -120,
// and their releases yield nothing. Buttons 6 to 9 and any key yield nothing.
void TestRecordingCapture::coreEventsMap_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("detail");
    QTest::addColumn<std::optional<MouseHookEvent>>("expected");
    const QPoint p(-5, 10);
    // 4000000000 fits in a quint32 but not in a signed 32-bit int, so the rows also show that the
    // time passes through without a sign change.
    const quint32 t = 4000000000u;
    QTest::newRow("move") << MotionNotify << 0 << std::optional(move(p, t));
    QTest::newRow("left down") << ButtonPress << 1 << std::optional(press(MouseButton::Left, p, t));
    QTest::newRow("left up") << ButtonRelease << 1 << std::optional(release(MouseButton::Left, p, t));
    QTest::newRow("middle down") << ButtonPress << 2 << std::optional(press(MouseButton::Middle, p, t));
    QTest::newRow("right up") << ButtonRelease << 3 << std::optional(release(MouseButton::Right, p, t));
    QTest::newRow("wheel away") << ButtonPress << 4 << std::optional(wheel(120, p, t));
    QTest::newRow("wheel towards") << ButtonPress << 5 << std::optional(wheel(-120, p, t));
    QTest::newRow("wheel release") << ButtonRelease << 4 << std::optional<MouseHookEvent>();
    QTest::newRow("horizontal left") << ButtonPress << 6 << std::optional<MouseHookEvent>();
    QTest::newRow("horizontal right") << ButtonRelease << 7 << std::optional<MouseHookEvent>();
    QTest::newRow("back side") << ButtonPress << 8 << std::optional<MouseHookEvent>();
    QTest::newRow("forward side") << ButtonRelease << 9 << std::optional<MouseHookEvent>();
    QTest::newRow("key") << KeyPress << 38 << std::optional<MouseHookEvent>();
}

void TestRecordingCapture::coreEventsMap()
{
    QFETCH(int, type);
    QFETCH(int, detail);
    QFETCH(std::optional<MouseHookEvent>, expected);
    const auto got = platform::X11MouseHook::fromCoreEvent(type, detail, QPoint(-5, 10), 4000000000u);
    QCOMPARE(got.has_value(), expected.has_value());
    if (!got)
        return;
    QCOMPARE(int(got->type), int(expected->type));
    QCOMPARE(got->pos, expected->pos);
    QCOMPARE(got->time, expected->time);
    QCOMPARE(got->wheelDelta, expected->wheelDelta);
    // Moves and notches carry the default Left button from hookEvent, so comparing buttons for
    // them would prove nothing.
    if (got->type == MouseHookEvent::Press || got->type == MouseHookEvent::Release)
        QCOMPARE(int(got->button), int(expected->button));
}

// RECORD on a desktop that Xinerama joins from X screens adds the offset of the pointer's
// screen (from the first) to a position that is already the desktop's; the two-head desktop
// shows it for real (test_two_heads_x11), these are the layouts it cannot make.
void TestRecordingCapture::positionsOnXineramaScreens_data()
{
    // The rule the rows check: if subtracting the pointer's screen offset (relative to the first
    // screen) lands inside that screen, the point is corrected. For example, 4520 − 1920 = 2600
    // lies on the second screen. A point that lands on no screen, or a list with no screens, stays
    // as it is.
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("recorded");
    QTest::addColumn<QPoint>("expected");
    const QList<QRect> pair { { 0, 0, 1920, 1080 }, { 1920, 0, 1280, 1024 } };
    QTest::newRow("one screen") << QList<QRect>() << QPoint(4520, 575) << QPoint(4520, 575);
    QTest::newRow("pair, first screen") << pair << QPoint(1919, 1079) << QPoint(1919, 1079);
    QTest::newRow("pair, second screen") << pair << QPoint(4520, 575) << QPoint(2600, 575);
    QTest::newRow("pair, second screen's corner") << pair << QPoint(5119, 1023) << QPoint(3199, 1023);
    QTest::newRow("pair, on no screen") << pair << QPoint(5000, 1050) << QPoint(5000, 1050);
    const QList<QRect> three { { 0, 0, 1920, 1080 }, { 1920, 0, 1920, 1080 }, { 3840, 0, 1920, 1080 } };
    QTest::newRow("three, middle screen") << three << QPoint(4000, 500) << QPoint(2080, 500);
    QTest::newRow("three, last screen") << three << QPoint(7700, 500) << QPoint(3860, 500);
    const QList<QRect> stacked { { 0, 0, 1920, 1080 }, { 0, 1080, 1280, 1024 } };
    QTest::newRow("stacked, lower screen") << stacked << QPoint(100, 2200) << QPoint(100, 1120);
    const QList<QRect> firstOnTheRight { { 1280, 0, 1920, 1080 }, { 0, 0, 1280, 1024 } };
    // The first screen starts at x 1280, so the left screen's offset is −1280. Then −780 + 1280 =
    // 500, which lies within 0..1279.
    QTest::newRow("left of the first") << firstOnTheRight << QPoint(-780, 500) << QPoint(500, 500);
    QTest::newRow("the first, right of another") << firstOnTheRight << QPoint(1500, 300) << QPoint(1500, 300);
}

void TestRecordingCapture::positionsOnXineramaScreens()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, recorded);
    QFETCH(QPoint, expected);
    QCOMPARE(platform::X11MouseHook::desktopPosition(recorded, screens), expected);
}

// A line reads code:position:delay. The position is y·2^32 plus x as an unsigned 32-bit value:
// (100, 200) gives 858993459300, and (−1920, 0) gives 4294965376. A wheel line has an empty code
// followed by the delta. Delays count from the start at 1000 and then from the previous line.
void TestRecordingCapture::linesOfEvents_data()
{
    QTest::addColumn<QList<MouseHookEvent>>("events");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("left click held 97 ms") << QList<MouseHookEvent> {
        press(MouseButton::Left, { 100, 200 }, 1153), release(MouseButton::Left, { 100, 200 }, 1250)
    } << QByteArray("2:858993459300:153\n4:858993459300:97\n");
    QTest::newRow("right and middle") << QList<MouseHookEvent> { press(MouseButton::Right, { 3, 0 }, 1000),
        release(MouseButton::Right, { 3, 0 }, 1001), press(MouseButton::Middle, { 0, 0 }, 1010),
        release(MouseButton::Middle, { 0, 0 }, 1011) }
                                      << QByteArray("8:3:0\n16:3:1\n32:0:9\n64:0:1\n");
    QTest::newRow("moves at the desktop's edges") << QList<MouseHookEvent> {
        move({ 1919, 1079 }, 1001), move({ -1920, 0 }, 1002), move({ -5, 10 }, 1003), move({ 5, -1 }, 1004)
    } << QByteArray("1:4634269714303:1\n1:4294965376:1\n1:47244640251:1\n1:-4294967291:1\n");
    QTest::newRow("wheel both ways") << QList<MouseHookEvent> { wheel(-120, { 100, 200 }, 1040),
        wheel(120, { 100, 200 }, 1041) }
                                     << QByteArray(":-120:858993459300:40\n:120:858993459300:1\n");
    QTest::newRow("double click is two clicks") << QList<MouseHookEvent> {
        press(MouseButton::Left, { 1, 1 }, 1000), release(MouseButton::Left, { 1, 1 }, 1010),
        press(MouseButton::Left, { 1, 1 }, 1020), release(MouseButton::Left, { 1, 1 }, 1030)
    } << QByteArray("2:4294967297:0\n4:4294967297:10\n2:4294967297:10\n4:4294967297:10\n");
}

// Reading the file back proves the packing is reversible, negative coordinates included.
void TestRecordingCapture::linesOfEvents()
{
    QFETCH(QList<MouseHookEvent>, events);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    Rig rig(recordEverything());
    QVERIFY(rig.record(path, 1000, events));
    QCOMPARE(readAll(path), expected);

    // The player's reader reads back what was recorded.
    const auto back = MyDefine::readRecording(path);
    QVERIFY(back);
    QCOMPARE(back->size(), events.size());
    for (int i = 0; i < events.size(); ++i)
        QCOMPARE(back->at(i).pos(), events[i].pos);
}

// Positions (1..5, 0) pack to 1..5, so the middle field names the event. A delay counts from the
// last written line, not the last event: with moves off, the press gets 5020 − 5000 = 20. With
// fixed intervals, mouse lines get 7 but a wheel line keeps its real gap.
void TestRecordingCapture::filters_data()
{
    QTest::addColumn<bool>("clicks");
    QTest::addColumn<bool>("wheel");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("keepIntervals");
    QTest::addColumn<QByteArray>("expected");
    // Events: move at +10, left down +20, wheel +30, left up +40, move +50 (ms after the start).
    QTest::newRow("everything") << true << true << true << true
                                << QByteArray("1:1:10\n2:2:10\n:-120:3:10\n4:4:10\n1:5:10\n");
    QTest::newRow("no moves: a click's delay counts from the last line")
        << true << true << false << true << QByteArray("2:2:20\n:-120:3:10\n4:4:10\n");
    QTest::newRow("moves only") << false << false << true << true << QByteArray("1:1:10\n1:5:40\n");
    QTest::newRow("moves and wheel") << false << true << true << true
                                     << QByteArray("1:1:10\n:-120:3:20\n1:5:20\n");
    QTest::newRow("nothing") << false << false << false << true << QByteArray();
    QTest::newRow("fixed interval for mouse lines only")
        << true << true << true << false << QByteArray("1:1:7\n2:2:7\n:-120:3:10\n4:4:7\n1:5:7\n");
    QTest::newRow("fixed interval, no moves: the wheel counts from the click")
        << true << true << false << false << QByteArray("2:2:7\n:-120:3:10\n4:4:7\n");
}

// fixedDelayMs matters only in the rows where keepIntervals is false.
void TestRecordingCapture::filters()
{
    QFETCH(bool, clicks);
    QFETCH(bool, wheel);
    QFETCH(bool, moves);
    QFETCH(bool, keepIntervals);
    QFETCH(QByteArray, expected);
    SetUpRecord s;
    s.recordClicks = clicks;
    s.recordWheel = wheel;
    s.recordMoves = moves;
    s.keepIntervals = keepIntervals;
    s.fixedDelayMs = 7;
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    Rig rig(s);
    // The qualifier is needed because the bool fetched as wheel hides the helper function of the
    // same name.
    QVERIFY(rig.record(path, 5000,
        { move({ 1, 0 }, 5010), press(MouseButton::Left, { 2, 0 }, 5020), ::wheel(-120, { 3, 0 }, 5030),
            release(MouseButton::Left, { 4, 0 }, 5040), move({ 5, 0 }, 5050) }));
    QCOMPARE(readAll(path), expected);
}

// The start is 0xFFFFFFF0. The first event, stamped 2 ms earlier, gets delay 0, and the next delay
// counts from the start: 0xFFFFFFFA − 0xFFFFFFF0 = 10. Across the wrap, 6 + 5 = 11. Then 0x10005 −
// 0x5 gives 65536.
void TestRecordingCapture::delaysComeFromTimestamps()
{
    // Across the wrap of the server clock, and an event stamped just before the start.
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    {
        // The braces destroy this Rig, and clear its hook, before the second Rig installs a new
        // one.
        Rig rig(recordEverything());
        QVERIFY(rig.record(path, 0xFFFFFFF0u,
            { move({ 1, 0 }, 0xFFFFFFEEu), move({ 2, 0 }, 0xFFFFFFFAu), move({ 3, 0 }, 0x00000005u),
                move({ 4, 0 }, 0x00010005u) }));
        QCOMPARE(readAll(path), QByteArray("1:1:0\n1:2:10\n1:3:11\n1:4:65536\n"));
    }

    // The delays add up to the span from the start to the last event, however many events.
    Rig many(recordEverything());
    QList<MouseHookEvent> events;
    quint32 t = 100;
    for (int i = 0; i < 1000; ++i)
        events << move({ i, i }, t += quint32(i % 7));
    QVERIFY(many.record(path, 100, events));
    const auto back = MyDefine::readRecording(path);
    QVERIFY(back);
    qint64 sum = 0;
    for (const MouseEventRecord &e : *back)
        sum += e.delay;
    QCOMPARE(back->size(), 1000);
    QCOMPARE(sum, qint64(t - 100));
}

// Appended lines always start on a line of their own. A CR LF ending is kept as it is, a missing
// end gets an LF, and the press at 10 ms after a start of 0 becomes "2:3:10".
void TestRecordingCapture::appendAndOverwrite_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("overwrite") << QByteArray("1:0:5\n1:1:5\n") << false << QByteArray("2:3:10\n");
    QTest::newRow("append after LF") << QByteArray("1:0:5\n") << true << QByteArray("1:0:5\n2:3:10\n");
    QTest::newRow("append after CR LF") << QByteArray("1:0:5\r\n") << true << QByteArray("1:0:5\r\n2:3:10\n");
    QTest::newRow("append to a last line without its end")
        << QByteArray("1:0:5") << true << QByteArray("1:0:5\n2:3:10\n");
    QTest::newRow("append to an empty file") << QByteArray() << true << QByteArray("2:3:10\n");
}

void TestRecordingCapture::appendAndOverwrite()
{
    QFETCH(QByteArray, old);
    QFETCH(bool, append);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    QVERIFY(writeFile(path, old));
    Rig rig(recordEverything());
    QVERIFY(rig.record(path, 0, { press(MouseButton::Left, { 3, 0 }, 10) }, append));
    QCOMPARE(readAll(path), expected);
}

void TestRecordingCapture::oldFileStaysWholeUntilClose()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    const QString partial = dir.filePath("r.tvmr.part");
    QVERIFY(writeFile(path, "1:0:5\n"));
    // The target is made owner-only first, so the check after close shows that the result keeps
    // that mode.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    Rig rig(recordEverything());
    QVERIFY(rig.capture.open(path, false));
    rig.capture.begin(0);
    QVERIFY(GlobalMouseEvent::installHook());
    for (int i = 0; i < 5000; ++i) {
        rig.hook->inject(move({ i, 0 }, quint32(i)));
        // Every line is in the partial file beside the target as soon as it is written: a kill
        // now loses nothing.
        if (i == 0 || i == 4998)
            QCOMPARE(readAll(partial).count('\n'), i + 1);
    }
    // Until the recording is closed, the file is what it was.
    QCOMPARE(readAll(path), QByteArray("1:0:5\n"));
    GlobalMouseEvent::removeHook();
    QVERIFY(rig.capture.close());
    QCOMPARE(readAll(path).count('\n'), 5000);
    QVERIFY(!QFileInfo::exists(partial));
    // The recording keeps the file's permissions.
    QVERIFY(!(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther)));
    QVERIFY(!rig.capture.isOpen());
    // Closing a capture that is not open still returns true.
    QVERIFY(rig.capture.close()); // closing twice does nothing
}

// A partial left behind replaces a target that is missing or empty. Beside an older recording it
// is kept as "r (N).tvmr", with N starting at 2 and skipping names that exist on disk or that a
// row lists. An empty partial beside an older recording is dropped, and nothing is kept.
void TestRecordingCapture::leftBehind_data()
{
    QTest::addColumn<QByteArray>("target"); // "<missing>": no such file
    QTest::addColumn<QByteArray>("partial");
    QTest::addColumn<QStringList>("others"); // files there already
    QTest::addColumn<QStringList>("listed"); // files rows name
    QTest::addColumn<QString>("kept"); // "": nothing kept
    const QByteArray events("1:3:5\n2:3:7\n");
    QTest::newRow("a new recording: its own name") << QByteArray("<missing>") << events << QStringList()
                                                   << QStringList() << "r.tvmr";
    QTest::newRow("its empty file: its own name") << QByteArray() << events << QStringList() << QStringList()
                                                  << "r.tvmr";
    QTest::newRow("an older recording stays") << QByteArray("1:0:9\n") << events << QStringList()
                                              << QStringList() << "r (2).tvmr";
    QTest::newRow("beside a taken (2)") << QByteArray("1:0:9\n") << events << QStringList { "r (2).tvmr" }
                                        << QStringList() << "r (3).tvmr";
    QTest::newRow("beside a listed (2)") << QByteArray("1:0:9\n") << events << QStringList()
                                         << QStringList { "r (2).tvmr" } << "r (3).tvmr";
    QTest::newRow("nothing recorded beside an older one")
        << QByteArray("1:0:9\n") << QByteArray() << QStringList() << QStringList() << "";
}

void TestRecordingCapture::leftBehind()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, partial);
    QFETCH(QStringList, others);
    QFETCH(QStringList, listed);
    QFETCH(QString, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    if (target != "<missing>")
        QVERIFY(writeFile(path, target));
    for (const QString &other : others)
        QVERIFY(writeFile(dir.filePath(other), "1:1:1\n"));
    // The partial is written even when it is empty, which the last row needs.
    QVERIFY(writeFile(partialrec::partialPath(path), partial));
    QVERIFY(writeFile(dir.filePath("unrelated.tvmr"), "1:1:1\n"));

    // The same folder, given with and without a trailing slash, yields the partial only once, and
    // unrelated.tvmr is not counted as a partial.
    const QStringList found = partialrec::findLeftBehind({ dir.path(), dir.path() + "/" });
    QCOMPARE(found, QStringList { dir.filePath("r.tvmr.part") });
    QCOMPARE(partialrec::targetOf(found.first()), path);
    // The callback reports whether a file name is taken by a list row.
    const QString result = partialrec::keepLeftBehind(found.first(), [&](const QString &file) {
        return listed.contains(QFileInfo(file).fileName());
    });
    QCOMPARE(result, kept.isEmpty() ? QString() : dir.filePath(kept));
    QVERIFY(!QFileInfo::exists(found.first()));
    if (!kept.isEmpty())
        QCOMPARE(readAll(result), partial);
    // When the partial is kept under another name, the target must be unchanged; a missing target
    // still reads as "<missing>".
    if (kept != "r.tvmr")
        QCOMPARE(readAll(path), target);
    for (const QString &other : others)
        QCOMPARE(readAll(dir.filePath(other)), QByteArray("1:1:1\n"));
}

void TestRecordingCapture::unwritableTargetIsRefused()
{
    QTemporaryDir dir;
    // Opening fails before the settings are ever used, so no settings record is needed here.
    RecordingCapture capture(nullptr);
    QVERIFY(!capture.open(dir.filePath("missing/folder/r.tvmr"), false));
    QVERIFY(!capture.isOpen());
    // A failed open creates no folders on its way.
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

void TestRecordingCapture::hookInstallsOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    Rig rig(recordEverything());
    QVERIFY(GlobalMouseEvent::removeHook()); // nothing installed: still true
    QVERIFY(rig.capture.open(path, false));
    QVERIFY(GlobalMouseEvent::installHook());
    QVERIFY(GlobalMouseEvent::installHook());
    QCOMPARE(rig.hook->installCount(), 1);
    rig.hook->inject(move({ 1, 0 }, 5)); // written once, not twice
    QVERIFY(GlobalMouseEvent::removeHook());
    // Once the hook is removed, the fake refuses the event, so the second move never reaches the
    // file.
    QVERIFY(!rig.hook->inject(move({ 2, 0 }, 6)));
    QVERIFY(rig.capture.close());
    QCOMPARE(readAll(path), QByteArray("1:1:5\n"));
}

// The first 128 rows get ids 0 to 127, and every later row gets 128.
void TestRecordingCapture::listIdsFollowTheRule()
{
    QList<RecordingRow> rows;
    for (int i = 0; i < 130; ++i)
        rows << RecordingRow { QString("r%1").arg(i), "/tmp", 1 };
    const QList<RecordingFileEntry> entries = recordinglist::entriesFromRows(rows);
    QCOMPARE(entries.size(), 130);
    for (int i = 0; i < 128; ++i)
        QCOMPARE(int(entries[i].id), i);
    QCOMPARE(int(entries[128].id), 128);
    QCOMPARE(int(entries[129].id), 128);

    // Gaps left by stored ids are filled first.
    QList<RecordingFileEntry> earlier { entry(0, "a", "/a", 0), entry(2, "b", "/b", 0) };
    QCOMPARE(int(recordinglist::nextId(earlier)), 1);
    earlier << entry(1, "c", "/c", 0);
    QCOMPARE(int(recordinglist::nextId(earlier)), 3);
}

void TestRecordingCapture::listRoundTripsByteForByte()
{
    // Two records as an earlier version stored them, and a short tail that is no record.
    QByteArray file
        = recordinglist::toBytes({ entry(0, "2024_05_01 09-30-15", "/home/u/rec/2024_05_01 09-30-15", 3),
            entry(1, "演示", "/home/u/录制/演示", -1) });
    file += QByteArray(10, 'z');
    // The 10-byte tail brings the file to 650 bytes, so the two records take 640 bytes, 320 each.
    QCOMPARE(file.size(), 650);

    const QList<RecordingRow> rows = recordinglist::rowsFromEntries(MyDefine::parseRecordingList(file));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].name, QString("2024_05_01 09-30-15"));
    QCOMPARE(rows[0].folder, QString("/home/u/rec"));
    QCOMPARE(rows[0].startNum, 3);
    QCOMPARE(rows[1].filePath(), QString("/home/u/录制/演示.tvmr"));
    QCOMPARE(rows[1].startNum, -1);
    // Rebuilding the records from the rows gives back the first 640 bytes exactly; the tail is
    // dropped.
    QCOMPARE(recordinglist::toBytes(recordinglist::entriesFromRows(rows)), file.left(640));
}

void TestRecordingCapture::listRowsKeepTheirRealNames()
{
    // A row's name comes from its path, not from the stored name field, and dots stay in it:
    // "/data/a.b" becomes the row "a.b" even though the stored name is "a".
    const QList<RecordingRow> rows = recordinglist::rowsFromEntries(
        { entry(0, "a", "/data/a.b", 1), entry(1, "", "", 1), entry(2, "x", "/data/v1.2/x.y.z", 2) });
    QCOMPARE(rows.size(), 2); // a record without a path is no row
    QCOMPARE(rows[0].name, QString("a.b"));
    QCOMPARE(rows[0].filePath(), QString("/data/a.b.tvmr"));
    QCOMPARE(rows[1].name, QString("x.y.z"));
    QCOMPARE(rows[1].folder, QString("/data/v1.2"));
}

void TestRecordingCapture::listFileIsWrittenWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app/data/Event2.tvmr");
    const QByteArray bytes = recordinglist::toBytes(recordinglist::entriesFromRows({ { "a", "/x", 2 } }));
    QString error;
    // save creates the missing app/data folders, and load returns exactly the saved bytes.
    QVERIFY(recordinglist::save(path, bytes, &error)); // creates the folder
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(*recordinglist::load(path, &error), bytes);

    QVERIFY(!recordinglist::load(dir.filePath("none"), &error));
    QVERIFY(!error.isEmpty());

    // A folder in the way of the file: the save fails and says why.
    QVERIFY(QDir().mkpath(dir.filePath("blocked/Event2.tvmr")));
    error.clear();
    QVERIFY(!recordinglist::save(dir.filePath("blocked/Event2.tvmr"), bytes, &error));
    QVERIFY(!error.isEmpty());
}

void TestRecordingCapture::longTextsAreCutAtCharacters()
{
    char field[10];
    // A 10-byte field holds at most 9 bytes of text, leaving one byte for the terminating zero.
    QVERIFY(recordinglist::fitsField("123456789", sizeof field));
    QVERIFY(!recordinglist::fitsField("1234567890", sizeof field));
    QVERIFY(!recordinglist::fitsField("录制录制", sizeof field)); // 12 bytes
    // Each of these characters is 3 bytes in UTF-8, so the cut keeps three whole characters (9
    // bytes) and never splits one.
    recordinglist::setFieldText(field, sizeof field, "录制录制");
    QCOMPARE(MyDefine::fieldText(field, sizeof field), QString("录制录"));
    recordinglist::setFieldText(field, sizeof field, "ab");
    // Text shorter than the field is followed by zeros up to the field's end.
    QCOMPARE(QByteArray(field, sizeof field), QByteArray("ab\0\0\0\0\0\0\0\0", 10));
}

QTEST_MAIN(TestRecordingCapture)
#include "test_recording_capture.moc"
