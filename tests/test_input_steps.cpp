// The arithmetic of the move and wheel steps: tick intervals, positions along the way and
// stored durations, including the records that would divide by zero.
#include "engine/input_steps.h"

#include <QtTest>

#include <climits>

// Each *_data slot fills the rows that QFETCH reads back in the slot of the same name, so each row
// runs the comparison once with its own values.
class TestInputSteps : public QObject
{
    Q_OBJECT

private slots:
    void storedDuration_data();
    void storedDuration();
    void moveTick_data();
    void moveTick();
    void movePositionAlongTheWay_data();
    void movePositionAlongTheWay();
    void wheelTick_data();
    void wheelTick();
    void shortcutKeys();
};

void TestInputSteps::storedDuration_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<qint64>("ms");
    // Any negative stored value, whether -1 or INT_MIN, reads as 0 ms. Non-negative values pass
    // through unchanged, up to 86399999, one millisecond short of a day.
    QTest::newRow("unset") << -1 << qint64(0);
    QTest::newRow("negative") << INT_MIN << qint64(0);
    QTest::newRow("zero") << 0 << qint64(0);
    QTest::newRow("1 h 2 min 3.004 s") << 3723004 << qint64(3723004);
    QTest::newRow("last of the day") << 86399999 << qint64(86399999);
}

void TestInputSteps::storedDuration()
{
    QFETCH(int, stored);
    QFETCH(qint64, ms);
    QCOMPARE(storedDurationMs(stored), ms);
}

void TestInputSteps::moveTick_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<bool>("autoTick");
    QTest::addColumn<int>("expected");
    QTest::newRow("fixed") << qint64(1000) << QPoint(100, 0) << 10 << false << 10;
    // Without autoTick the given tickMs is used as it is, except that zero or negative values give
    // 0.
    QTest::newRow("fixed zero") << qint64(1000) << QPoint(100, 0) << 0 << false << 0;
    QTest::newRow("fixed negative") << qint64(1000) << QPoint(100, 0) << -5 << false << 0;
    QTest::newRow("auto") << qint64(1000) << QPoint(100, 0) << 10 << true << 10;
    // With autoTick the tick is the duration over the absolute lengths of both axes added
    // together: 1000 / (30 + 20) = 20 ms.
    QTest::newRow("auto both axes") << qint64(1000) << QPoint(30, 20) << 0 << true << 20;
    // The signed sum would be 0 here (100 - 100) and divide by zero.
    QTest::newRow("auto opposite axes") << qint64(1000) << QPoint(100, -100) << 0 << true << 5;
    // The absolute value counts, so -250 gives 1000 / 250 = 4 ms. Zero way, as in the next row,
    // gives 0 whatever tickMs says.
    QTest::newRow("auto leftwards") << qint64(1000) << QPoint(-250, 0) << 0 << true << 4;
    QTest::newRow("auto no way to go") << qint64(1000) << QPoint(0, 0) << 7 << true << 0;
    // The automatic tick never drops below 1 ms: 100 / 1000 would truncate to 0, and a zero
    // duration would too.
    QTest::newRow("auto faster than 1 ms") << qint64(100) << QPoint(1000, 0) << 0 << true << 1;
    QTest::newRow("auto zero duration") << qint64(0) << QPoint(1000, 0) << 0 << true << 1;
    // INT_MIN on both axes has no positive counterpart in int. The row expects the same 1 ms
    // floor.
    QTest::newRow("auto extreme way") << qint64(1000) << QPoint(INT_MIN, INT_MIN) << 0 << true << 1;
}

void TestInputSteps::moveTick()
{
    QFETCH(qint64, duration);
    QFETCH(QPoint, delta);
    QFETCH(int, tickMs);
    QFETCH(bool, autoTick);
    QFETCH(int, expected);
    QCOMPARE(moveTickMs(duration, delta, tickMs, autoTick), expected);
}

void TestInputSteps::movePositionAlongTheWay_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("start") << QPoint(10, 20) << QPoint(100, 50) << qint64(1000) << qint64(1000)
                           << QPoint(10, 20);
    // Elapsed is duration minus remaining, 250 ms here, and each axis moves delta * 250 / 1000:
    // 100 gives 25 and 50 gives 12 (from 12.5), so the result is (35, 32).
    QTest::newRow("quarter") << QPoint(10, 20) << QPoint(100, 50) << qint64(1000) << qint64(750)
                             << QPoint(35, 32);
    // Halfway, -101 * 0.5 = -50.5 becomes -50 and -3 * 0.5 = -1.5 becomes -1.
    QTest::newRow("half back") << QPoint(500, 500) << QPoint(-101, -3) << qint64(1000) << qint64(500)
                               << QPoint(450, 499); // truncated toward zero
    QTest::newRow("time up") << QPoint(10, 20) << QPoint(100, 50) << qint64(1000) << qint64(0)
                             << QPoint(110, 70);
    // A remaining time of zero or below clamps to the end point instead of overshooting past it. A
    // zero duration goes straight to the end whatever time remains.
    QTest::newRow("late tick") << QPoint(10, 20) << QPoint(100, 50) << qint64(1000) << qint64(-40)
                               << QPoint(110, 70);
    QTest::newRow("zero duration") << QPoint(10, 20) << QPoint(100, 50) << qint64(0) << qint64(5)
                                   << QPoint(110, 70);
}

void TestInputSteps::movePositionAlongTheWay()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, delta);
    QFETCH(qint64, duration);
    QFETCH(qint64, remaining);
    QFETCH(QPoint, expected);
    QCOMPARE(movePosition(start, delta, duration, remaining), expected);
}

void TestInputSteps::wheelTick_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");
    // Tick is duration over steps, truncated: 1000 / 3 = 333. A zero duration or a step count of
    // zero or below gives 0 rather than dividing.
    QTest::newRow("8 over 1 s") << qint64(1000) << 8 << 125;
    QTest::newRow("3 over 1 s") << qint64(1000) << 3 << 333;
    QTest::newRow("no duration") << qint64(0) << 5 << 0;
    QTest::newRow("no steps") << qint64(1000) << 0 << 0;
    QTest::newRow("negative steps") << qint64(1000) << -4 << 0;
}

void TestInputSteps::wheelTick()
{
    QFETCH(qint64, duration);
    QFETCH(int, steps);
    QFETCH(int, expected);
    QCOMPARE(run_mouseRoller::tickMs(duration, steps), expected);
}

void TestInputSteps::shortcutKeys()
{
    // Shortcut indexes 0 to 6 map in this order to the letter keys. Any index past the table, 7 or
    // 255, gives 0.
    const QList<int> keys { 'C', 'V', 'X', 'A', 'F', 'Z', 'Y' };
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(run_keysetKey::shortcutKey(quint8(i)), keys[i]);
    QCOMPARE(run_keysetKey::shortcutKey(7), 0);
    QCOMPARE(run_keysetKey::shortcutKey(255), 0);
}

QTEST_GUILESS_MAIN(TestInputSteps)
#include "test_input_steps.moc"
