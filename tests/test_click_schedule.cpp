// The auto-clicker's timing rules: when ticks fall due, how late ones are dropped, and the
// intervals and limits read from the page's form.
#include "app/click_schedule.h"
#include "engine/setup_record.h"

#include <QtTest>

#include <climits>

using Times = QList<qint64>;

class TestClickSchedule : public QObject
{
    Q_OBJECT

private slots:
    void ticks_data();
    void ticks();
    void offsetInterval_data();
    void offsetInterval();
    void runLimit_data();
    void runLimit();
    void customInterval();
    void settingsFromRecord();
};

void TestClickSchedule::ticks_data()
{
    // Each tick is served at served[i] (its due time plus however long the click took), then
    // the next is asked for with the interval.
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<Times>("served");
    QTest::addColumn<Times>("expectedDue");
    QTest::newRow("on time") << qint64(10) << Times { 10, 20, 30 } << Times { 20, 30, 40 };
    QTest::newRow("slightly late every time, no drift")
        << qint64(10) << Times { 11, 21, 31, 41 } << Times { 20, 30, 40, 50 };
    QTest::newRow("click takes most of the interval") << qint64(10) << Times { 19, 29 } << Times { 20, 30 };
    QTest::newRow("late by almost an interval: fires at once, stays on the grid")
        << qint64(10) << Times { 29 } << Times { 20 };
    // A click that takes twice the interval: one tick is dropped, not fired twice at once.
    QTest::newRow("a whole interval behind is dropped") << qint64(10) << Times { 30 } << Times { 30 };
    QTest::newRow("far behind: one tick, the rest dropped") << qint64(10) << Times { 1005 } << Times { 1000 };
    QTest::newRow("zero interval: due at once") << qint64(0) << Times { 5, 9 } << Times { 5, 9 };
    // Runs of days in microseconds stay exact in 64 bits.
    const qint64 day = 86400000000ll;
    QTest::newRow("beyond 24 h") << day << Times { day, 2 * day + 7 } << Times { 2 * day, 3 * day };
}

void TestClickSchedule::ticks()
{
    QFETCH(qint64, interval);
    QFETCH(Times, served);
    QFETCH(Times, expectedDue);
    ClickSchedule schedule(interval);
    Times due;
    for (qint64 now : served) {
        schedule.next(interval, now);
        due << schedule.due();
    }
    QCOMPARE(due, expectedDue);
}

void TestClickSchedule::offsetInterval_data()
{
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("plus") << qint64(100) << qint64(50) << qint64(150);
    QTest::newRow("minus") << qint64(100) << qint64(-50) << qint64(50);
    QTest::newRow("exactly zero") << qint64(10) << qint64(-10) << qint64(0);
    QTest::newRow("negative sum clamped") << qint64(10) << qint64(-99) << qint64(0);
    QTest::newRow("fast mode, big range") << qint64(10) << qint64(-2147483647) << qint64(0);
}

void TestClickSchedule::offsetInterval()
{
    QFETCH(qint64, interval);
    QFETCH(qint64, offset);
    QFETCH(qint64, expected);
    QCOMPARE(::offsetInterval(interval, offset), expected);
}

void TestClickSchedule::runLimit_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("10 s") << qint64(10) << 2 << qint64(10000);
    QTest::newRow("2 min") << qint64(2) << 1 << qint64(120000);
    QTest::newRow("25 h") << qint64(25) << 0 << qint64(90000000);
    QTest::newRow("999 ms is 0 s") << qint64(999) << 3 << qint64(0);
    QTest::newRow("1999 ms is 1 s") << qint64(1999) << 3 << qint64(1000);
    QTest::newRow("largest spin value in hours, no overflow")
        << qint64(999999999) << 0 << qint64(999999999) * 3600000;
}

void TestClickSchedule::runLimit()
{
    QFETCH(qint64, value);
    QFETCH(int, unit);
    QFETCH(qint64, expected);
    QCOMPARE(runLimitMs(value, unit), expected);
}

void TestClickSchedule::customInterval()
{
    QCOMPARE(customIntervalMs(0, 0, 0, 0), qint64(0));
    QCOMPARE(customIntervalMs(0, 0, 1, 250), qint64(1250));
    QCOMPARE(customIntervalMs(23, 59, 59, 999), qint64(86399999));
}

void TestClickSchedule::settingsFromRecord()
{
    SetUpRecord r;
    r.pressMs = -5;
    r.randomIntervalOn = 7;
    r.randomIntervalMaxMs = INT_MIN; // a damaged file must not overflow the random draw
    r.jitterOn = 1;
    r.jitterXpx = -3;
    r.jitterYpx = 4;
    const ClickSettings s = ClickSettings::from(r);
    QCOMPARE(s.pressMs, qint64(0));
    QVERIFY(s.randomIntervalOn);
    QCOMPARE(s.randomIntervalMaxMs, INT_MAX);
    QVERIFY(s.jitterOn);
    QCOMPARE(s.jitterXpx, 3);
    QCOMPARE(s.jitterYpx, 4);
}

QTEST_MAIN(TestClickSchedule)
#include "test_click_schedule.moc"
