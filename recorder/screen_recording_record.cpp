// Recording start and stop: busy lock, the file check, the countdown, the hook.
#include "recorder/choice_dialog.h"
#include "recorder/global_mouse_event.h"
#include "recorder/partial_recordings.h"
#include "recorder/recorder_log.h"
#include "recorder/screen_recording.h"

#include "platform/mouse_hook.h"
#include "widgets/dialog_placement.h"
#include "widgets/status_ball.h"

#include <QFile>
#include <QFileInfo>

void ScreenRecording::on_start()
{
    hideMineMenu();
    const int op = currentOperation();
    if (op != OperationRecording && op != OperationIdle) {
        qCInfo(lcRecorder) << "void ScreenRecording::on_start():当前执行操作：" << op;
        return;
    }
    if (!isRecording && editorShows(recordPath)) {
        showPrompt(fileBeingEditedText());
        return;
    }
    setCurrentOperation(OperationRecording);
    if (!isRecording)
        m_newFile.clear();
    if (!countdownTimer.isActive()) {
        if (fileCheckOpen == 1)
            return;
        if (!recordPath.isEmpty()) {
            fileCheckOpen = 1;
            const bool ok = checkFile(recordPath, 0);
            fileCheckOpen = 0;
            if (!ok) {
                setCurrentOperation(OperationIdle);
                return;
            }
        }
        if (recordCancelled == 1) {
            recordCancelled = 0;
            return;
        }
    }
    // Without a target the countdown would end in a new file of the output folder: a folder
    // that cannot take it is told before any countdown shows.
    if (!isRecording && recordPath.isEmpty()) {
        const QString problem = newFileProblem();
        if (!problem.isEmpty()) {
            setCurrentOperation(OperationIdle);
            showPrompt(problem);
            return;
        }
    }
    if (!isRecording)
        beginCountdown();
    else
        stopRecording();
}

void ScreenRecording::beginCountdown()
{
    startTime = QDateTime::currentDateTime();
    // Counted from the key press: showing the full-screen overlay may take a while.
    countdownTimer.start(settings->recordCountdownS > 0 ? 1000 : 1);
    countdownOverlay.numberLabel.setText(QString::number(settings->recordCountdownS));
    countdownOverlay.messageLabel.setText(QStringLiteral("结束录制请按") + hotKeyText(1));
    countdownOverlay.showMaximized();
    isRecording = true;
    if (settings->autoHideMainWindow)
        minimiseWindows();
}

void ScreenRecording::stopRecording()
{
    setCurrentOperation(OperationIdle);
    countdownTimer.stop();
    countdownOverlay.hide();
    GlobalMouseEvent::removeHook();
    recordButton.setText(QStringLiteral("开始录制(") + hotKeyText(1) + ')');
    if (sphere *b = ball())
        b->setStatus(0, QStringLiteral("Tavrin鼠标"), 0, 1000);
    const QString prompt = finishCapture();
    isRecording = false;
    if (settings->autoHideMainWindow)
        restoreWindows();
    const bool loggedIn = userState && userState->level != 0;
    if (!loggedIn) {
        if (usageReport)
            usageReport(2, startTime, 0, 0);
    } else {
        sendUsageReport(2, m_row >= 0 && m_row < table.rowCount() ? rowStartNum(m_row) : 1);
    }
    if (!prompt.isEmpty())
        showPrompt(prompt);
}

QString ScreenRecording::finishCapture()
{
    if (!capture.isOpen())
        return QString();
    const QString file = capture.path();
    if (!capture.close())
        return QStringLiteral("文件不可用");
    if (listRecording(file)) {
        saveFileList();
        showSelectedRow();
    }
    if (!capture.cutShort())
        return QString();
    return capture.ranOutOfSpace() ? QStringLiteral("磁盘空间不足，录制已提前结束，之前录制的内容已保存。")
                                   : QStringLiteral("写入文件失败，录制已提前结束，之前录制的内容已保存。");
}

bool ScreenRecording::listRecording(const QString &file)
{
    for (int r = 0; r < table.rowCount(); ++r)
        if (sameFile(rowFile(r), file))
            return false;
    const QFileInfo info(file);
    insertRow(0, info.completeBaseName(), info.path(), -2);
    if (m_row >= 0)
        ++m_row;
    return true;
}

void ScreenRecording::abandonRecording(const QString &prompt)
{
    countdownTimer.stop();
    countdownOverlay.hide();
    GlobalMouseEvent::removeHook();
    // Nothing was recorded: the file it was to replace stays as it was.
    capture.discard();
    dropUnusedNewFile();
    isRecording = false;
    setCurrentOperation(OperationIdle);
    recordButton.setText(QStringLiteral("开始录制(") + hotKeyText(1) + ')');
    if (settings->autoHideMainWindow)
        restoreWindows();
    if (!prompt.isEmpty())
        showPrompt(prompt);
}

void ScreenRecording::dropUnusedNewFile()
{
    const QString file = m_newFile;
    m_newFile.clear();
    if (file.isEmpty())
        return;
    // Only the empty file it was made as; the row goes only with its file (a row never names a
    // missing file).
    const QFileInfo info(file);
    if (info.exists() && (info.size() != 0 || !QFile::remove(file))) {
        qCWarning(lcRecorder) << "the new file of a recording that never began stays:" << file;
        return;
    }
    for (int r = table.rowCount() - 1; r >= 0; --r) {
        if (!sameFile(rowFile(r), file))
            continue;
        table.removeRow(r);
        if (m_row == r)
            m_row = -1;
        else if (m_row > r)
            --m_row;
    }
    showSelectedRow();
    saveFileList();
}

void ScreenRecording::keepUnfinishedRecordings(const QStringList &folders)
{
    bool listed = false;
    for (const QString &partial : partialrec::findLeftBehind(folders)) {
        const QString kept = partialrec::keepLeftBehind(partial, [this](const QString &f) { return fileTaken(f); });
        if (!kept.isEmpty() && listRecording(kept))
            listed = true;
    }
    if (listed) {
        saveFileList();
        showSelectedRow();
    }
}

void ScreenRecording::keepUnfinishedRecordings()
{
    QStringList folders { settings->outputDirText() };
    for (int r = 0; r < table.rowCount(); ++r)
        folders << rowFolder(r);
    keepUnfinishedRecordings(folders);
}

void ScreenRecording::onCountdownTick()
{
    const int n = countdownOverlay.numberLabel.text().toInt() - 1;
    if (n > 0) {
        countdownOverlay.numberLabel.setText(QString::number(n));
        return;
    }
    countdownTimer.stop();
    // The folder may have gone during the countdown; the overlay goes before anything is said.
    if (recordPath.isEmpty()) {
        const QString problem = makeNewRecordingFile();
        if (!problem.isEmpty()) {
            abandonRecording(problem);
            return;
        }
    }
    // A partial file of this target from a recording that never stopped, in a folder the start
    // did not look at: kept before the new recording starts its own.
    if (QFileInfo::exists(partialrec::partialPath(recordPath)))
        keepUnfinishedRecordings({ QFileInfo(recordPath).path() });
    const bool append = appendMode;
    appendMode = false;
    // Recording into a file that cannot be written would show "录制中" while every line is
    // lost: the recording ends before it begins.
    if (!capture.open(recordPath, append)) {
        abandonRecording(QStringLiteral("文件不可用"));
        return;
    }
    countdownOverlay.hide();
    capture.begin(platform::mouseHook().currentTime());
    if (!GlobalMouseEvent::installHook()) {
        abandonRecording(QStringLiteral("无法录制鼠标输入"));
        return;
    }
    recordButton.setText(QStringLiteral("录制中(") + hotKeyText(1) + ')');
    if (sphere *b = ball())
        b->setStatus(1, QStringLiteral("录制中(") + hotKeyText(1) + ')', 0, 1000);
}

bool ScreenRecording::checkFile(const QString &path, int mode)
{
    if (capture.isOpen())
        return true;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() != 0 && mode == 0) {
            RecordChoiceDialog dialog(this);
            if (windows)
                windows->append(&dialog);
            desktop::openOver(&dialog, this);
            const RecordChoiceDialog::Choice choice = dialog.ask();
            if (windows)
                windows->removeAll(&dialog);
            switch (choice) {
            case RecordChoiceDialog::Overwrite: appendMode = false; break;
            case RecordChoiceDialog::Append: appendMode = true; break;
            case RecordChoiceDialog::NewFile:
                if (!newRecordingFile()) {
                    recordCancelled = 1; // nothing to record into: as if cancelled
                    setCurrentOperation(OperationIdle);
                }
                break;
            case RecordChoiceDialog::Cancel:
                recordCancelled = 1;
                setCurrentOperation(OperationIdle);
                break;
            }
            fileCheckOpen = 0;
        }
        return true;
    }
    if (mode == 1)
        return true;
    showPrompt(QStringLiteral("文件不可用"));
    return false;
}
