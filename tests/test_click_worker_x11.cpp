// The auto-click worker's clicks as a real window on the X server receives them.
#include "app/click_worker.h"
#include "support/probe_window.h"
#include "support/x11_query.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

using platform::MouseButton;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;

namespace {

// Qt turns the second of two quick presses into a double-click event: both are presses here.
QList<ProbeEvent> presses(const ProbeWindow &probe)
{
    QList<ProbeEvent> out;
    for (const ProbeEvent &e : probe.events())
        if (e.kind == ProbeEvent::Press || e.kind == ProbeEvent::DoubleClick)
            out << e;
    return out;
}

ClickSettings pressFor(qint64 ms)
{
    ClickSettings s;
    s.pressMs = ms;
    return s;
}

} // namespace

class TestClickWorkerX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void countLimit_data();
    void countLimit();
    void stopInTheMiddleOfAHold();
    void followsTheCursor();
    void jitterStaysInRange();
    void negativeIntervalKeepsClicking();
    void timeLimit();
    void guiThreadStaysFree();

private:
    std::unique_ptr<ProbeWindow> m_probe;
};

void TestClickWorkerX11::initTestCase()
{
    m_probe = std::make_unique<ProbeWindow>(QRect(0, 0, 1920, 1080));
    QVERIFY(m_probe->showAndWait());
}

void TestClickWorkerX11::init()
{
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    m_probe->clear();
}

void TestClickWorkerX11::cleanup()
{
    platform::input().releaseAll();
}

void TestClickWorkerX11::countLimit_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicksPerAction");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("qtButton");
    QTest::newRow("left single x3") << int(MouseButton::Left) << 1 << 3 << int(Qt::LeftButton);
    QTest::newRow("right double x2") << int(MouseButton::Right) << 2 << 2 << int(Qt::RightButton);
    QTest::newRow("middle single x1") << int(MouseButton::Middle) << 1 << 1 << int(Qt::MiddleButton);
    QTest::newRow("limit 0 clicks nothing") << int(MouseButton::Left) << 1 << 0 << int(Qt::LeftButton);
}

void TestClickWorkerX11::countLimit()
{
    QFETCH(int, button);
    QFETCH(int, clicksPerAction);
    QFETCH(int, limit);
    QFETCH(int, qtButton);
    ClickRun run;
    run.button = MouseButton(button);
    run.clicksPerAction = clicksPerAction;
    run.followCursor = false;
    run.point = QPoint(640, 360);
    run.intervalMs = 30;
    run.stopMode = 1;
    run.clickLimit = limit;
    ClickWorker worker(run, pressFor(5));
    QSignalSpy ended(&worker, &ClickWorker::limitReached);
    worker.start();
    QVERIFY(ended.wait(30000));
    QVERIFY(worker.wait(10000));
    // Every click reaches the probe (late on a busy machine), and none beyond them follows.
    QTRY_COMPARE_WITH_TIMEOUT(presses(*m_probe).size(), limit * clicksPerAction, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_probe->events(ProbeEvent::Release).size(), limit * clicksPerAction, 10000);
    QTest::qWait(100);
    const QList<ProbeEvent> pressed = presses(*m_probe);
    QCOMPARE(pressed.size(), limit * clicksPerAction);
    QCOMPARE(m_probe->events(ProbeEvent::Release).size(), limit * clicksPerAction);
    QCOMPARE(worker.actions(), qint64(limit));
    for (const ProbeEvent &e : pressed) {
        QCOMPARE(int(e.button), qtButton);
        QCOMPARE(e.globalPos, QPoint(640, 360));
    }
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

void TestClickWorkerX11::stopInTheMiddleOfAHold()
{
    ClickRun run;
    run.followCursor = false;
    run.point = QPoint(300, 300);
    run.intervalMs = 10;
    // A minute's hold, stopped as soon as the button is down: the worker ends, and the button
    // is up, while most of the hold is still to go (how quickly is bench_stop's measure).
    constexpr int kHoldMs = 60000;
    ClickWorker worker(run, pressFor(kHoldMs));
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::serverButtonMask(), 1u, 10000);
    QElapsedTimer clock; // the press came before this
    clock.start();
    worker.requestStop();
    QVERIFY(worker.wait(kHoldMs / 2));
    QVERIFY2(clock.elapsed() < kHoldMs / 2, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, 10000));
}

void TestClickWorkerX11::followsTheCursor()
{
    platform::input().moveTo(QPoint(100, 100));
    ClickRun run;
    run.intervalMs = 100;
    ClickWorker worker(run, pressFor(1));
    worker.start();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1, 10000));
    platform::input().moveTo(QPoint(900, 700));
    QVERIFY(m_probe->waitFor(
        [](const QList<ProbeEvent> &events) {
            for (const ProbeEvent &e : events)
                if (e.kind == ProbeEvent::Press && e.globalPos == QPoint(900, 700))
                    return true;
            return false;
        },
        10000));
    worker.requestStop();
    QVERIFY(worker.wait(10000));
    QCOMPARE(m_probe->events(ProbeEvent::Press).first().globalPos, QPoint(100, 100));
}

void TestClickWorkerX11::jitterStaysInRange()
{
    ClickRun run;
    run.clicksPerAction = 2;
    run.followCursor = false;
    run.point = QPoint(800, 500);
    run.intervalMs = 50;
    run.stopMode = 1;
    run.clickLimit = 6;
    ClickSettings s = pressFor(1);
    s.jitterOn = true;
    s.jitterXpx = 5;
    s.jitterYpx = 5;
    ClickWorker worker(run, s);
    QSignalSpy ended(&worker, &ClickWorker::limitReached);
    worker.start();
    QVERIFY(ended.wait(30000));
    QTRY_COMPARE_WITH_TIMEOUT(presses(*m_probe).size(), 12, 10000);
    QTest::qWait(100);
    const QList<ProbeEvent> pressed = presses(*m_probe);
    QCOMPARE(pressed.size(), 12);
    bool moved = false;
    for (int i = 0; i < pressed.size(); i += 2) {
        const QPoint p = pressed[i].globalPos;
        QVERIFY2(qAbs(p.x() - 800) <= 5 && qAbs(p.y() - 500) <= 5,
            qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
        QCOMPARE(pressed[i + 1].globalPos, p); // both clicks of a double click on one point
        moved = moved || p != QPoint(800, 500);
    }
    QVERIFY(moved);
}

void TestClickWorkerX11::negativeIntervalKeepsClicking()
{
    ClickRun run;
    run.followCursor = false;
    run.point = QPoint(200, 800);
    run.intervalMs = 10;
    ClickSettings s = pressFor(1);
    s.randomIntervalOn = true;
    s.randomIntervalMaxMs = 99; // most sums are negative: they count as 0
    ClickWorker worker(run, s);
    worker.start();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 20, 20000));
    worker.requestStop();
    QVERIFY(worker.wait(10000));
}

void TestClickWorkerX11::timeLimit()
{
    ClickRun run;
    run.followCursor = false;
    run.point = QPoint(500, 200);
    run.intervalMs = 100;
    run.stopMode = 2;
    run.runMs = runLimitMs(1, 2);
    ClickWorker worker(run, pressFor(1));
    QSignalSpy ended(&worker, &ClickWorker::limitReached);
    QElapsedTimer clock;
    clock.start();
    worker.start();
    QVERIFY(ended.wait(30000));
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 1000 && took < 3000, qPrintable(QString::number(took)));
    // Ticks at 100 ... 900 ms click, the tick at 1000 ms ends the run: never more than nine.
    // Ticks a busy machine served late are dropped (test_click_schedule), so fewer may come.
    QVERIFY2(worker.actions() >= 1 && worker.actions() <= 9, qPrintable(QString::number(worker.actions())));
}

void TestClickWorkerX11::guiThreadStaysFree()
{
    // Long holds in fast mode: the GUI thread keeps serving its timers meanwhile. Held on the
    // GUI thread, a hold would stall it for the whole hold.
    constexpr int kHoldMs = 2000;
    ClickRun run;
    run.followCursor = false;
    run.point = QPoint(1000, 900);
    run.intervalMs = 10;
    ClickWorker worker(run, pressFor(kHoldMs));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    timer.start(10);
    worker.start();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1, 10000));
    QTest::qWait(kHoldMs + 500);
    timer.stop();
    longest = std::max(longest, clock.elapsed() - last);
    worker.requestStop();
    QVERIFY(worker.wait(10000));
    QVERIFY2(longest < kHoldMs / 4, qPrintable(QStringLiteral("longest stall %1 ms").arg(longest)));
}

QTEST_MAIN(TestClickWorkerX11)
#include "test_click_worker_x11.moc"
