// The auto-click page with the busy lock, its captions, the countdown, the ends of a run and
// the usage report, on the X server with real clicks.
#include "app/auto_click_page.h"
#include "platform/input.h"
#include "support/probe_window.h"
#include "support/text_fit_check.h"
#include "support/x11_query.h"
#include "widgets/gui_setup.h"
#include "widgets/status_ball.h"

#include <QtTest>

#include <cstring>

using testsupport::ProbeEvent;
using testsupport::ProbeWindow;

namespace {

struct Report
{
    int kind;
    QDateTime start;
    int userId;
    int count;
};

// The page as the main window holds it: busy lock, ball and window list of its own.
struct Stage
{
    QWidget mainWindow;
    sphere ball;
    WindowList windows;
    UserState user;
    SetUpRecord settings;
    std::unique_ptr<contClick> page;
    QList<Report> reports;

    Stage()
    {
        mainWindow.setProperty("data", 0);
        windows << &ball << &mainWindow;
        user.userId = 77;
        settings.pressMs = 5;
        settings.clickCountdownS = 0;
        settings.showFloatingBall = 1;
        std::strcpy(settings.hotKeys[0].keyText, "F9");
        settings.hotKeys[0].key = Qt::Key_F9;
        page = std::make_unique<contClick>(&user, &windows, &settings);
        page->usageReport = [this](int kind, const QDateTime &start, int userId, int count) {
            reports.append({ kind, start, userId, count });
        };
        page->ui.weizhiZhi->setChecked(true);
        page->ui.ZDx->setValue(1400);
        page->ui.ZDy->setValue(700);
    }
    int lock() const { return mainWindow.property("data").toInt(); }
    QString caption() const { return page->startButton()->text(); }
    void countLimit(int n)
    {
        page->ui.comboBox_2->setCurrentIndex(1);
        page->ui.spinBox->setValue(n);
    }
};

int pressCount(const ProbeWindow &probe)
{
    return probe.events(ProbeEvent::Press).size() + probe.events(ProbeEvent::DoubleClick).size();
}

} // namespace

class TestAutoClickPageX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedWhileAnotherActivityRuns_data();
    void refusedWhileAnotherActivityRuns();
    void countdownThenClicksThenStop();
    void stopDuringCountdown();
    void limitEndsTheRun();
    void forceStopSendsNoReport();
    void forceStopLeavesARunStartedAfterIt();
    void stopModeRow_data();
    void stopModeRow();
    void textsFit_data();
    void textsFit();

private:
    std::unique_ptr<ProbeWindow> m_probe;
};

void TestAutoClickPageX11::initTestCase()
{
    m_probe = std::make_unique<ProbeWindow>(QRect(1000, 500, 900, 500));
    QVERIFY(m_probe->showAndWait());
}

void TestAutoClickPageX11::init()
{
    QTest::qWait(450); // no click of one test pairs with the last of another
    m_probe->clear();
}

void TestAutoClickPageX11::cleanup()
{
    platform::input().releaseAll();
}

void TestAutoClickPageX11::refusedWhileAnotherActivityRuns_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("recording") << int(OperationRecording);
    QTest::newRow("playing") << int(OperationPlaying);
    QTest::newRow("scheduled run") << int(OperationScheduled);
}

void TestAutoClickPageX11::refusedWhileAnotherActivityRuns()
{
    QFETCH(int, operation);
    Stage stage;
    stage.mainWindow.setProperty("data", operation);
    stage.page->startButton()->setText("untouched");
    stage.page->toggleClicking();
    QVERIFY(!stage.page->isBusy());
    QCOMPARE(stage.lock(), operation);
    QCOMPARE(stage.caption(), QString("untouched"));
    QTest::qWait(300);
    QCOMPARE(pressCount(*m_probe), 0);
}

void TestAutoClickPageX11::countdownThenClicksThenStop()
{
    Stage stage;
    stage.settings.clickCountdownS = 1;
    stage.page->toggleClicking();
    QCOMPARE(stage.lock(), int(OperationClicking));
    QVERIFY(stage.page->countdownOverlay.isVisible());
    QCOMPARE(stage.page->countdownOverlay.numberLabel.text(), QString("1"));
    // Counted on the precise timer, so a countdown of n s ends on time (bench_countdown).
    QCOMPARE(stage.page->countdownTimer.timerType(), Qt::PreciseTimer);
    QCOMPARE(stage.page->countdownOverlay.messageLabel.text(), QString("结束连点请按F9"));
    QCOMPARE(stage.caption(), QString("开始连点(F9)"));
    QTest::qWait(500);
    QCOMPARE(pressCount(*m_probe), 0); // still counting down

    QTRY_COMPARE_WITH_TIMEOUT(stage.caption(), QString("连点中(F9)"), 10000);
    QVERIFY(!stage.page->countdownOverlay.isVisible());
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 3, 10000));
    QCOMPARE(m_probe->events(ProbeEvent::Release).first().globalPos, QPoint(1400, 700));
    QCOMPARE(stage.ball.mode, int(sphere::Idle)); // stop mode 0 shows the idle look with its text

    stage.page->toggleClicking();
    QVERIFY(!stage.page->isBusy());
    QCOMPARE(stage.lock(), int(OperationIdle));
    QCOMPARE(stage.caption(), QString("开始连点(F9)"));
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QCOMPARE(stage.reports.size(), 1);
    QCOMPARE(stage.reports[0].kind, 1);
    QCOMPARE(stage.reports[0].userId, 77);
    QCOMPARE(stage.reports[0].count, 0);
}

void TestAutoClickPageX11::stopDuringCountdown()
{
    Stage stage;
    stage.settings.clickCountdownS = 5;
    stage.settings.autoHideMainWindow = 1;
    stage.mainWindow.show();
    stage.page->toggleClicking();
    QVERIFY(stage.mainWindow.isMinimized());
    stage.page->toggleClicking();
    QVERIFY(!stage.page->isBusy());
    QVERIFY(!stage.page->countdownOverlay.isVisible());
    QVERIFY(!stage.mainWindow.isMinimized());
    QCOMPARE(stage.lock(), int(OperationIdle));
    QCOMPARE(stage.reports.size(), 1);
}

void TestAutoClickPageX11::limitEndsTheRun()
{
    Stage stage;
    stage.countLimit(2);
    stage.page->ui.comboBox->setCurrentIndex(2);
    stage.page->ui.DJmiao_2->setValue(150);
    stage.page->toggleClicking();
    QTRY_COMPARE_WITH_TIMEOUT(stage.ball.mode, int(sphere::CountDownPlain), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(stage.lock(), int(OperationIdle), 10000);
    QVERIFY(!stage.page->isBusy());
    QCOMPARE(stage.caption(), QString("开始连点(F9)"));
    QCOMPARE(stage.ball.mode, int(sphere::Idle));
    QCOMPARE(stage.reports.size(), 1);
    // Both clicks reach the probe (late on a busy machine), and no third follows.
    QTRY_COMPARE_WITH_TIMEOUT(pressCount(*m_probe), 2, 10000);
    QTest::qWait(100);
    QCOMPARE(pressCount(*m_probe), 2);
    // A limit-ended run starts again at the next press.
    stage.page->toggleClicking();
    QCOMPARE(stage.lock(), int(OperationClicking));
    QTRY_COMPARE_WITH_TIMEOUT(stage.lock(), int(OperationIdle), 10000);
}

void TestAutoClickPageX11::forceStopSendsNoReport()
{
    Stage stage;
    // Stopped in the middle of a hold: a stop that waited for its end would take seconds.
    constexpr int kHoldMs = 20000;
    stage.settings.pressMs = kHoldMs;
    stage.page->ui.comboBox->setCurrentIndex(1);
    stage.page->toggleClicking();
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::serverButtonMask(), 1u, 10000);
    QElapsedTimer clock; // the press came before this
    clock.start();
    stage.page->stopClicking();
    // The stop cut the hold short: most of it was still to go (how quickly: bench_stop).
    QVERIFY2(clock.elapsed() < kHoldMs / 2, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(!stage.page->isBusy());
    QCOMPARE(stage.caption(), QString("开始连点(F9)"));
    QCOMPARE(stage.lock(), int(OperationClicking)); // the main window resets it
    QTest::qWait(200);
    QVERIFY(stage.reports.isEmpty());
}

// The force stop checks again 100 ms later that its run has ended; a run the user started within
// that time must keep clicking.
void TestAutoClickPageX11::forceStopLeavesARunStartedAfterIt()
{
    Stage stage;
    stage.page->toggleClicking();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1, 10000));
    stage.page->stopClicking();
    // Due after the force stop's re-check: timers of one thread fire in the order they are due.
    bool recheckDue = false;
    QTimer::singleShot(300, [&recheckDue] { recheckDue = true; });
    stage.mainWindow.setProperty("data", 0); // the main window's part of the force stop
    stage.page->toggleClicking(); // no countdown: the run starts well before the re-check
    QTRY_VERIFY_WITH_TIMEOUT(recheckDue, 10000);

    QVERIFY2(
        stage.page->worker() && stage.page->isBusy(), "the re-check ended the run started after the stop");
    QCOMPARE(stage.caption(), QString("连点中(F9)"));
    QCOMPARE(stage.lock(), int(OperationClicking));
    m_probe->clear();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 3, 10000));
    stage.page->toggleClicking();
    QCOMPARE(stage.lock(), int(OperationIdle));
}

void TestAutoClickPageX11::stopModeRow_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("countShown");
    QTest::addColumn<bool>("timeShown");
    QTest::addColumn<QString>("tail");
    QTest::newRow("endless") << 0 << false << false << "";
    QTest::newRow("count") << 1 << true << false << "次后停止";
    QTest::newRow("time") << 2 << false << true << "后停止";
}

void TestAutoClickPageX11::stopModeRow()
{
    QFETCH(int, item);
    QFETCH(bool, countShown);
    QFETCH(bool, timeShown);
    QFETCH(QString, tail);
    Stage stage;
    stage.page->show();
    emit stage.page->ui.comboBox_2->activated(item);
    QCOMPARE(stage.page->ui.spinBox->isVisible(), countShown);
    QCOMPARE(stage.page->ui.label->isVisible(), countShown);
    QCOMPARE(stage.page->ui.spinBox_2->isVisible(), timeShown);
    QCOMPARE(stage.page->ui.comboBox_3->isVisible(), timeShown);
    QCOMPARE(stage.page->ui.label_14->isVisible(), !tail.isEmpty());
    if (!tail.isEmpty())
        QCOMPARE(stage.page->ui.label_14->text(), tail);
}

QTEST_MAIN(TestAutoClickPageX11)
void TestAutoClickPageX11::textsFit_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("stop");
    QTest::newRow("custom interval") << 2 << 0;
    QTest::newRow("count limit") << 0 << 1;
    QTest::newRow("time limit") << 0 << 2;
}

// Every row of the page shows its texts whole in the program's fonts, and its boxes the
// widest values of their ranges.
void TestAutoClickPageX11::textsFit()
{
    QFETCH(int, interval);
    QFETCH(int, stop);
    plenvo::installFontSubstitutions();
    Stage stage;
    // As the user picks them: the page shows the rows of the chosen modes.
    stage.page->ui.comboBox->setCurrentIndex(interval);
    emit stage.page->ui.comboBox->activated(interval);
    stage.page->ui.comboBox_2->setCurrentIndex(stop);
    emit stage.page->ui.comboBox_2->activated(stop);
    stage.page->move(100, 100);
    stage.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.page.get()));
    const QString problems = testsupport::textFitProblems(stage.page.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(stage.page->ui.ZiDingYiDianJi->isVisible(), interval == 2);
    QCOMPARE(stage.page->ui.spinBox->isVisible(), stop == 1);
    for (QWidget *row : { static_cast<QWidget *>(stage.page->ui.ZiDingYiDianJi), stage.page->ui.widget_2 })
        QVERIFY(row->geometry().right() < stage.page->ui.widget->width());
    testsupport::keepScreenShot(stage.page.get(), QStringLiteral("auto-click-%1-%2").arg(interval).arg(stop));
}

#include "test_auto_click_page_x11.moc"
