// The after-step delay and the random wait end when their delay pair says, on the real clock
// and on a fake one that crosses midnight and runs through days and months.
#include "engine/fake_clock.h"
#include "engine/flow_steps.h"
#include "engine/my_stop.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

using engine::FakeClock;

namespace {

// Jan 31 at 10:00 in the leap year 2024, so adding a month must clamp to Feb 29 and adding days
// crosses into February.
const QDateTime kMorning(QDate(2024, 1, 31), QTime(10, 0, 0));
// 23:30 on the last day of the year, so a two-hour step crosses midnight, the month end and the
// year end at once.
const QDateTime kLateEvening(QDate(2024, 12, 31), QTime(23, 30, 0));

} // namespace

class TestDelay : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void deadline_data();
    void deadline();
    void endsAtItsTime_data();
    void endsAtItsTime();
    void pauseNeverEnds();
    void realClockNeverEarly_data();
    void realClockNeverEarly();
    void signalComesFromTheEventLoop();
    void randomWaitDrawsOneDurationInRange_data();
    void randomWaitDrawsOneDurationInRange();
    void randomWaitEndsAtItsDraw();

private:
    FakeClock *installFakeClock(const QDateTime &start);
};

// Ownership of the fake goes to the engine and only a raw pointer comes back for advancing it;
// that pointer stays valid until cleanup installs another clock.
FakeClock *TestDelay::installFakeClock(const QDateTime &start)
{
    auto fake = std::make_unique<FakeClock>(start);
    FakeClock *raw = fake.get();
    engine::setClock(std::move(fake));
    return raw;
}

// Runs after every test function, so a fake clock installed by one test never drives the waits of
// the next, including the tests that run on the real clock.
void TestDelay::cleanup()
{
    engine::setClock(nullptr);
}

void TestDelay::deadline_data()
{
    // Unit codes as these rows expect them: 0 ms, 1 s, 2 min, 3 h, 4 days, 5 calendar months; 6
    // (pause) yields one month, and any other code yields the start time unchanged.
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("value");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("ms") << 0 << 1500 << kMorning << kMorning.addMSecs(1500);
    QTest::newRow("seconds") << 1 << 3 << kMorning << QDateTime(kMorning.date(), QTime(10, 0, 3));
    // 90 minutes from 10:00 rolls over into the hour and gives 11:30 the same day.
    QTest::newRow("minutes") << 2 << 90 << kMorning << QDateTime(kMorning.date(), QTime(11, 30));
    QTest::newRow("hours past midnight")
        << 3 << 2 << kLateEvening << QDateTime(QDate(2025, 1, 1), QTime(1, 30));
    // 50 hours is two days plus two hours, so Jan 31 10:00 becomes Feb 2 12:00.
    QTest::newRow("hours over days") << 3 << 50 << kMorning << QDateTime(QDate(2024, 2, 2), QTime(12, 0));
    QTest::newRow("days") << 4 << 3 << kMorning << QDateTime(QDate(2024, 2, 3), QTime(10, 0));
    // Months are calendar months clamped to the month's end: Jan 31 plus one month is Feb 29 in
    // 2024, not a fixed count of days.
    QTest::newRow("month from the 31st") << 5 << 1 << kMorning << QDateTime(QDate(2024, 2, 29), QTime(10, 0));
    // 14 months from Jan 31 2024 is Mar 31 2025; March has 31 days, so no clamping happens here.
    QTest::newRow("months over a year") << 5 << 14 << kMorning << QDateTime(QDate(2025, 3, 31), QTime(10, 0));
    QTest::newRow("pause is a month") << 6 << 0 << kMorning << QDateTime(QDate(2024, 2, 29), QTime(10, 0));
    QTest::newRow("unknown unit") << 7 << 5 << kMorning << kMorning;
    // INT_MAX milliseconds must be added as a whole without the int value wrapping.
    QTest::newRow("largest ms") << 0 << INT_MAX << kMorning << kMorning.addMSecs(INT_MAX);
}

void TestDelay::deadline()
{
    QFETCH(int, unit);
    QFETCH(int, value);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, expected);
    // The int column is narrowed to the byte the unit is passed as.
    QCOMPARE(delayDeadline(quint8(unit), value, from), expected);
}

void TestDelay::endsAtItsTime_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("value");
    QTest::addColumn<QDateTime>("start");
    // How far the clock must move before the wait ends; 0: it ends on the next pass.
    QTest::addColumn<qint64>("lengthMs");

    QTest::newRow("0 ms") << 0 << 0 << kMorning << qint64(0);
    QTest::newRow("3 s") << 1 << 3 << kMorning << qint64(3000);
    QTest::newRow("5 min") << 2 << 5 << kMorning << qint64(300'000);
    QTest::newRow("2 h across midnight") << 3 << 2 << kLateEvening << qint64(7'200'000);
    QTest::newRow("2 s across midnight")
        << 1 << 2 << QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59)) << qint64(2000);
    QTest::newRow("2 days") << 4 << 2 << kMorning << kMorning.msecsTo(kMorning.addDays(2));
    QTest::newRow("1 month from Jan 31")
        << 5 << 1 << kMorning << kMorning.msecsTo(QDateTime(QDate(2024, 2, 29), QTime(10, 0)));
    // Longer than a timer can hold: waited out in rounds.
    QTest::newRow("14 months") << 5 << 14 << kMorning << kMorning.msecsTo(kMorning.addMonths(14));
    // INT_MAX ms is just under 25 days, the largest value an int delay can hold.
    QTest::newRow("25 days in ms") << 0 << INT_MAX << kMorning << qint64(INT_MAX);
    QTest::newRow("negative value") << 1 << -5 << kMorning << qint64(0);
    QTest::newRow("days already passed") << 4 << -1 << kMorning << qint64(0);
    QTest::newRow("unknown unit") << 9 << 100 << kMorning << qint64(0);
}

void TestDelay::endsAtItsTime()
{
    QFETCH(int, unit);
    QFETCH(int, value);
    QFETCH(QDateTime, start);
    QFETCH(qint64, lengthMs);

    // The fake must be installed before MyStop is built, since the step reads its start time on
    // construction.
    FakeClock *clock = installFakeClock(start);
    MyStop stop(quint8(unit), value);
    QSignalSpy spy(&stop, &MyStop::delayedSignalse);
    // Moving the clock to one millisecond short of the deadline and letting the event loop run for
    // 30 ms must not end the wait, which proves it never ends early.
    if (lengthMs > 0) {
        clock->advance(lengthMs - 1);
        QTest::qWait(30);
        QCOMPARE(spy.count(), 0);
        clock->advance(1);
    }
    // The final millisecond must then end it, woken by the fake clock's advance rather than by a
    // real timer of that length.
    QVERIFY(spy.wait(10000));
    // Pushing the clock a further day past the deadline checks that the signal comes exactly once
    // and not again on later checks.
    clock->advance(lengthMs + 86'400'000);
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
}

void TestDelay::pauseNeverEnds()
{
    FakeClock *clock = installFakeClock(kMorning);
    // Unit 6 makes a pause; isPause confirms the value 3 does not turn it into a timed wait.
    MyStop stop(6, 3);
    QVERIFY(stop.isPause());
    QSignalSpy spy(&stop, &MyStop::delayedSignalse);
    for (int i = 0; i < 5; ++i) {
        // 400 days per round over five rounds, about 2000 days in all, far past the one month that
        // delayDeadline gives for unit 6.
        clock->advance(qint64(400) * 86'400'000);
        QTest::qWait(10);
    }
    QCOMPARE(spy.count(), 0);
}

void TestDelay::realClockNeverEarly_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("value");
    QTest::addColumn<qint64>("lengthMs");
    QTest::newRow("0 ms") << 0 << 0 << qint64(0);
    QTest::newRow("80 ms") << 0 << 80 << qint64(80);
    QTest::newRow("1 s") << 1 << 1 << qint64(1000);
}

void TestDelay::realClockNeverEarly()
{
    QFETCH(int, unit);
    QFETCH(int, value);
    QFETCH(qint64, lengthMs);
    // No fake clock is installed here, so the wait runs on the real clock, measured with the
    // monotonic elapsed timer.
    QElapsedTimer t;
    t.start();
    MyStop stop(quint8(unit), value);
    QSignalSpy spy(&stop, &MyStop::delayedSignalse);
    // Five seconds of slack beyond the length before the spy gives up.
    QVERIFY(spy.wait(int(lengthMs) + 5000));
    // The end may come late but never before its length; the upper bound allows up to two seconds
    // of scheduling lag.
    QVERIFY2(t.elapsed() >= lengthMs, qPrintable(QString::number(t.elapsed())));
    QVERIFY2(t.elapsed() < lengthMs + 2000, qPrintable(QString::number(t.elapsed())));
}

void TestDelay::signalComesFromTheEventLoop()
{
    // The owner connects after constructing: nothing may be emitted before that.
    MyStop stop(0, 0);
    // The spy connects only after the constructor returns; a zero delay emitted inside the
    // constructor would be lost, so the count must be 0 here and reach 1 only once the event loop
    // runs.
    QSignalSpy spy(&stop, &MyStop::delayedSignalse);
    QCOMPARE(spy.count(), 0);
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.count(), 1);
}

void TestDelay::randomWaitDrawsOneDurationInRange_data()
{
    QTest::addColumn<int>("firstUnit");
    QTest::addColumn<int>("firstValue");
    QTest::addColumn<int>("secondUnit");
    QTest::addColumn<int>("secondValue");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<qint64>("lowMs");
    QTest::addColumn<qint64>("highMs");

    QTest::newRow("2 s to 5 s") << 1 << 2 << 1 << 5 << kMorning << qint64(2000) << qint64(5000);
    // The bounds are ordered before drawing: 5 s and 2000 ms give the same 2000 to 5000 ms range
    // as the row above, even with different units on each side.
    QTest::newRow("bounds reversed") << 1 << 5 << 0 << 2000 << kMorning << qint64(2000) << qint64(5000);
    // 30 min and 2 h from 23:30 lie on either side of midnight.
    QTest::newRow("across midnight") << 2 << 30 << 3 << 2 << kLateEvening << qint64(1'800'000)
                                     << qint64(7'200'000);
    // 20 h is 72,000,000 ms and 2 days is 172,800,000 ms, so bounds of different units are
    // compared in milliseconds.
    QTest::newRow("hours to days") << 3 << 20 << 4 << 2 << kMorning << qint64(72'000'000)
                                   << qint64(172'800'000);
    // Equal bounds leave only one possible draw, so the spread check below is skipped for this
    // row.
    QTest::newRow("equal bounds") << 0 << 700 << 0 << 700 << kMorning << qint64(700) << qint64(700);
}

void TestDelay::randomWaitDrawsOneDurationInRange()
{
    QFETCH(int, firstUnit);
    QFETCH(int, firstValue);
    QFETCH(int, secondUnit);
    QFETCH(int, secondValue);
    QFETCH(QDateTime, start);
    QFETCH(qint64, lowMs);
    QFETCH(qint64, highMs);

    installFakeClock(start);
    RandomStopData record;
    record.firstUnit = quint8(firstUnit);
    record.firstValue = firstValue;
    record.secondUnit = quint8(secondUnit);
    record.secondValue = secondValue;
    // For 2 s to 5 s the middle is 3500 ms; draws are tallied on each side so that a draw stuck at
    // one bound fails the test.
    const qint64 middle = (lowMs + highMs) / 2;
    int lower = 0;
    int upper = 0;
    for (int i = 0; i < 200; ++i) {
        // A fresh step on each pass, so each start() makes its own draw.
        run_randomStop step(record);
        step.start();
        QVERIFY2(
            step.drawnMs() >= lowMs && step.drawnMs() <= highMs, qPrintable(QString::number(step.drawnMs())));
        (step.drawnMs() < middle ? lower : upper) += 1;
    }
    if (lowMs != highMs) {
        QVERIFY(lower > 0);
        QVERIFY(upper > 0);
    }
}

void TestDelay::randomWaitEndsAtItsDraw()
{
    // Starting at 23:30 with a range of 30 min to 2 h, the drawn end may fall on either side of
    // midnight.
    FakeClock *clock = installFakeClock(kLateEvening);
    RandomStopData record;
    record.firstUnit = 2;
    record.firstValue = 30;
    record.secondUnit = 3;
    record.secondValue = 2;
    run_randomStop step(record);
    QSignalSpy work(&step, &StepRunner::workSignalse);
    QSignalSpy delayed(&step, &StepRunner::delayedSignalse);
    step.start();
    // drawnMs is read only after start(), which is where the duration is drawn.
    clock->advance(step.drawnMs() - 1);
    QTest::qWait(30);
    QCOMPARE(delayed.count(), 0);
    clock->advance(1);
    QVERIFY(delayed.wait(10000));
    // The step reports its work once, with true as the first argument, alongside the delayed
    // signal.
    QCOMPARE(work.count(), 1);
    QCOMPARE(work.at(0).at(0).toBool(), true);
}

QTEST_GUILESS_MAIN(TestDelay)
#include "test_delay.moc"
