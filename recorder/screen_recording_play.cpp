// Playback of the selected recording: loop counts, the end of a run, the force stop.
#include "recorder/global_mouse_event.h"
#include "recorder/recorder_log.h"
#include "recorder/screen_recording.h"

#include "engine/recording_player.h"
#include "recorder/edit_mouse_recording.h"
#include "widgets/status_ball.h"

namespace {
// How long the GUI thread waits for a stopped player before it gives up on it.
constexpr int kPlayerFinishMs = 1000;
// Rounds of the force stop's 100 ms re-check before a player that does not end is abandoned.
constexpr int kForceStopRounds = 10;
} // namespace

void ScreenRecording::createPlayer()
{
    player = new MouseWork1(settings, QString());
    connect(player.data(), &MouseWork1::threadEnd, this, &ScreenRecording::onPlaybackEnd);
}

// Lets the current player go: stopped, it is deleted now if its thread has ended, else when
// it ends. Never waits without bound, never destroys a running thread.
void ScreenRecording::retirePlayer()
{
    MouseWork1 *old = player.data();
    player = nullptr;
    if (!old)
        return;
    disconnect(old, nullptr, this, nullptr);
    stopPlaybackThread(old);
    if (old->wait(kPlayerFinishMs)) {
        delete old;
        return;
    }
    qCWarning(lcRecorder) << "the player did not end; it is left to end alone";
    connect(old, &QThread::finished, old, &QObject::deleteLater);
}

void ScreenRecording::on_run(bool fromUser)
{
    qCDebug(lcRecorder) << "on_run()  m_row:" << m_row << "m_startNum:" << m_startNum;
    hideMineMenu();
    if (player && player->isRunning() && fromUser) {
        qCDebug(lcRecorder) << "quit";
        setCurrentOperation(OperationIdle);
        stopPlaybackThread(player);
        if (sphere *b = ball())
            b->setStatus(0, QStringLiteral("Tavrin鼠标"), 0, 1000);
        setRunCaptions(QStringLiteral("运行录制文件(") + hotKeyText(2) + ')');
        if (settings->autoHideMainWindow)
            restoreWindows();
        m_startNum = -1;
        m_playbackActive = false;
        return;
    }
    // A fresh start lets an open editor save its changes first, or call the run off.
    if (m_startNum == -1) {
        const QList<EditMouseRecording *> editors = openEditors();
        if (!editors.isEmpty()) {
            const int answer = editors.first()->askSaveBeforeRun();
            if (answer != 0 && answer != 2)
                return;
        }
    }
    if (playPath.isEmpty()) {
        showNormal();
        activateWindow();
        showPrompt(QStringLiteral("请先选择一个执行文件"));
        return;
    }
    const int op = currentOperation();
    if (op != OperationPlaying && op != OperationIdle) {
        qCInfo(lcRecorder) << "void ScreenRecording::on_run():当前执行操作：" << op;
        return;
    }
    checkFile(playPath, 1);
    if (!player)
        createPlayer();
    player->setFile(playPath);
    // A player still playing (the run button pressed during a run) goes on with its run and
    // ignores the start. One whose stopped thread did not end plays nothing and will report no
    // end, so the page and the busy lock stay as they were.
    if (!player->start(QThread::InheritPriority))
        return;
    setCurrentOperation(OperationPlaying);
    setRunCaptions(QStringLiteral("运行中(") + hotKeyText(2) + ')');
    if (settings->showFloatingBall) {
        qint64 sum = 0;
        if (const auto events = MyDefine::readRecording(playPath))
            for (const MouseEventRecord &e : *events)
                sum += e.delay;
        if (sphere *b = ball())
            b->setStatus(-1, QStringLiteral("运行中(") + hotKeyText(2) + ')',
                int(qBound<qint64>(0, sum / 1000, INT_MAX)), 1000);
    }
    m_playbackActive = true;
    startTime = QDateTime::currentDateTime();
    if (settings->autoHideMainWindow)
        minimiseWindows();
    if (m_startNum >= 0) {
        --m_startNum;
    } else if (m_startNum != -2) {
        if (m_row < 0) {
            qCInfo(lcRecorder) << "void ScreenRecording::on_run() ：当前选择行：" << m_row;
            m_startNum = -1;
        } else {
            m_startNum = rowStartNum(m_row) - 1;
        }
    }
}

void ScreenRecording::onPlaybackEnd(bool ok)
{
    hideMineMenu();
    if (!m_playbackActive)
        return;
    // The thread must have ended before a further run can start it again; one that does not
    // end in time is replaced.
    stopPlaybackThread(player);
    if (!player->wait(kPlayerFinishMs)) {
        retirePlayer();
        createPlayer();
    }
    qCDebug(lcRecorder) << "线程执行完正常结束！！！"
                        << "threadEnd() "
                        << "m_row" << m_row;
    const bool rowSelected = m_row >= 0 && m_row < table.rowCount();
    if (ok && currentOperation() == OperationPlaying && rowSelected
        && (rowStartNum(m_row) == -1 || m_startNum > 0)) {
        on_run(false);
        return;
    }
    finishPlayback();
}

void ScreenRecording::finishPlayback()
{
    restoreWindows();
    // The row's loop count (as the page shows it) and the start of the last run.
    const bool rowSelected = m_row >= 0 && m_row < table.rowCount();
    const int loops = rowSelected ? rowStartNum(m_row) : 1;
    sendUsageReport(3, loops == -1 ? -1 : qMax(1, loops));
    m_startNum = -1;
    m_playbackActive = false;
    setRunCaptions(QStringLiteral("运行录制文件(") + hotKeyText(2) + ')');
    setCurrentOperation(OperationIdle);
}

void ScreenRecording::stopAll()
{
    if (countdownTimer.isActive()) {
        countdownTimer.stop();
        countdownOverlay.hide();
    }
    GlobalMouseEvent::removeHook();
    const QString notSaid = finishCapture();
    if (!notSaid.isEmpty())
        qCWarning(lcRecorder).noquote() << notSaid;
    recordButton.setText(QStringLiteral("开始录制(") + hotKeyText(1) + ')');
    isRecording = false;
    // The player lets go of every button it holds before this returns; its thread ends soon
    // after and is checked for every 100 ms.
    if (player)
        stopPlaybackThread(player);
    setRunCaptions(QStringLiteral("运行录制文件(") + hotKeyText(2) + ')');
    m_startNum = -1;
    m_playbackActive = false;
    forceStopRecheck(1);
}

void ScreenRecording::forceStopRecheck(int round)
{
    QTimer::singleShot(100, this, [this, round] {
        // Once a new playback has begun (on this same player: its start has waited for the
        // stopped thread), the running thread is that playback's and is not to be stopped.
        if (m_playbackActive || !player || !player->isRunning())
            return;
        if (round >= kForceStopRounds) {
            retirePlayer();
            createPlayer();
            return;
        }
        stopPlaybackThread(player);
        forceStopRecheck(round + 1);
    });
}
