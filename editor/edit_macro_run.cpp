// Run control: Run starts the macro being edited, pressed again it stops it; the ball shows
// the run and a usage report of kind 4 follows its end.
#include "editor/edit_macro.h"

#include "editor/editor_log.h"
#include "engine/macro_runner.h"
#include "engine/setup_record.h"
#include "services/net/async_requests.h"
#include "widgets/dialog_frame.h"
#include "widgets/page_windows.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kRunHotKeySlot = 4;
constexpr int kBusyPromptMs = 5000;
constexpr int kRerunDelayMs = 100;

QDateTime &runStart()
{
    static QDateTime start;
    return start;
}

} // namespace

QDateTime editorRunStartTime()
{
    return runStart();
}

QString EditMacro::runKeyText() const
{
    if (!info.settings)
        return QString();
    const HotKeyData &k = info.settings->hotKeys[kRunHotKeySlot];
    return MyDefine::fieldText(k.keyText, sizeof k.keyText);
}

void EditMacro::updateRunButtonText()
{
    setRunCaption(m_runner != nullptr);
    const bool modifier = info.settings && info.settings->hotKeys[kRunHotKeySlot].modifier != 0;
    runButton.setFixedSize(modifier ? 243 : 203, 42);
}

void EditMacro::setRunCaption(bool running)
{
    runButton.setText(
        (running ? QStringLiteral("正在运行宏(") : QStringLiteral("运行录制文件(")) + runKeyText() + ')');
}

void EditMacro::clickRun()
{
    runButton.click();
}

bool EditMacro::isRunning() const
{
    return m_runner != nullptr;
}

macroThreadWorks *EditMacro::runner() const
{
    return m_runner;
}

sphere *EditMacro::ball() const
{
    if (!info.windowList || info.windowList->isEmpty())
        return nullptr;
    return qobject_cast<sphere *>(info.windowList->at(shell::kBallIndex).data());
}

void EditMacro::setBallIdle()
{
    if (sphere *b = ball())
        b->setStatus(sphere::Idle, QStringLiteral("Tavrin鼠标"), 0, 1000);
}

void EditMacro::sendUsageReport(int count)
{
    const int uid = info.userState ? info.userState->userId : 0;
    net::AsyncRequests::instance().postScanningRecord(4, runStart(), uid, count);
}

void EditMacro::onRun()
{
    setBallIdle();
    const bool autoHide = info.settings && info.settings->autoHideMainWindow;
    if (autoHide)
        pagewindows::restore(info.windowList);
    if (m_runner) {
        stopRun();
        return;
    }
    if (currentMacroThread())
        showBusyPrompt(currentMacroName());
    if (!currentMacroThread())
        startRun();
}

void EditMacro::showBusyPrompt(const QString &otherName)
{
    BaseDialog prompt(QStringLiteral("警告！！！"));
    prompt.setContentSize(300, 100);
    auto *layout = new QVBoxLayout(&prompt.content);
    auto *label = new QLabel(QStringLiteral("是否先关闭正在运行的宏文件：\n") + otherName);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    connect(&prompt.okButton, &QPushButton::clicked, this, [this, &prompt] {
        prompt.hide();
        stopOtherAndRerun();
    });
    connect(&prompt.cancelButton, &QPushButton::clicked, &prompt, &QDialog::hide);
    QTimer::singleShot(kBusyPromptMs, Qt::PreciseTimer, &prompt, &QDialog::hide);
    runListed(prompt);
}

void EditMacro::stopOtherAndRerun()
{
    // Only asked to stop: the run belongs to the page or editor that started it, which
    // releases it once its thread has ended.
    if (macroThreadWorks *other = currentMacroThread())
        other->requestStop();
    m_rerunPending = true;
    QTimer::singleShot(kRerunDelayMs, this, &EditMacro::rerunRun);
}

void EditMacro::rerunRun()
{
    // The run may have started already, when the other one ended before the warning closed;
    // clicking Run again would stop it.
    if (!m_rerunPending)
        return;
    m_rerunPending = false;
    clickRun();
}

void EditMacro::startRun()
{
    m_rerunPending = false;
    // The run reads its own copy: the user may go on editing, and the window may close,
    // while the runner's thread still reads the steps.
    auto copy = std::make_shared<StepList>();
    copy->reserve(m_steps.size());
    for (const MacroDialogNode &node : qAsConst(m_steps))
        copy->append(cloneActionData(node));
    setRunCaption(true);
    auto *runner = new macroThreadWorks(copy.get(), info.name);
    connect(runner, &QObject::destroyed, [copy] {});
    runner->setFirstStepDelay(m_firstStepDelayMs);
    m_runner = runner;
    m_runStepCount = copy->size();
    connect(runner, &macroThreadWorks::workEndSignalse, this,
        [this, runner](int n) { onRunFinished(runner, n); });
    // Queued before stopAndDelete's deleteLater can be, so the runner is still there then.
    connect(runner, &QThread::finished, this, [this, runner] { onRunStopped(runner); });
    runner->start(QThread::InheritPriority);
    runStart() = QDateTime::currentDateTime();
    if (saveMacroFile(m_steps, info) == MacroFileStatus::ok)
        emit saveSignalse(info.name);
    else
        qCWarning(lcEditor) << "macro file" << info.path << "not saved; the run goes on with the steps shown";
    if (sphere *b = ball())
        b->setStatus(sphere::CountUp, QStringLiteral("执行中(") + runKeyText() + ')', 0, 1000);
    if (info.settings && info.settings->autoHideMainWindow) {
        while (QWidget *modal = QApplication::activeModalWidget())
            modal->hide();
        pagewindows::minimise(info.windowList);
    }
}

void EditMacro::stopRun()
{
    macroThreadWorks *runner = m_runner;
    m_runner = nullptr;
    runner->stopAndDelete();
    setRunCaption(false);
    sendUsageReport(m_runStepCount);
}

void EditMacro::onRunStopped(macroThreadWorks *runner)
{
    // The thread ends only when asked to; asked by this editor, m_runner no longer names it.
    // Asked by someone else (the force stop, another run's warning): the run is over, so the
    // editor is idle again and the next Run starts at once. It reports nothing: the user did
    // not end the run here.
    if (!m_runner || runner != m_runner)
        return;
    m_runner = nullptr;
    runner->stopAndDelete();
    setRunCaption(false);
    // A run started meanwhile (the warning's) owns the ball and the windows now.
    if (currentMacroThread())
        return;
    setBallIdle();
    if (info.settings && info.settings->autoHideMainWindow)
        pagewindows::restore(info.windowList);
}

void EditMacro::onRunFinished(macroThreadWorks *runner, int n)
{
    if (runner != m_runner)
        return; // a run this editor already stopped
    setRunCaption(false);
    qCInfo(lcEditor) << "---------&macroThreadWorks::workEndSignalse:" << QThread::currentThreadId()
                     << "退出标志：" << n;
    m_runner = nullptr;
    runner->stopAndDelete();
    setBallIdle();
    if (info.settings && info.settings->autoHideMainWindow)
        pagewindows::restore(info.windowList);
    sendUsageReport(m_runStepCount);
}
