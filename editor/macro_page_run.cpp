// Running macros from the macro page: the run button and the run hot key, the prompts before a
// run, the end of a run and the force stop. Every stop is cooperative (the runner is asked to
// stop and is back within milliseconds); the GUI thread never waits for a run.
#include "editor/macro_page.h"

#include "editor/edit_macro.h"

#include "editor/macro_page_log.h"
#include "engine/macro_file.h"
#include "engine/macro_runner.h"
#include "widgets/dialog_frame.h"
#include "widgets/page_windows.h"
#include "widgets/status_ball.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// A frame with one centred line of text.
void addCentredText(BaseDialog &dialog, const QString &text)
{
    auto *layout = new QVBoxLayout(&dialog.content);
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace

void macro::triggerCreate()
{
    emit createButton.clicked();
}

void macro::runSelected()
{
    hideMineMenu();
    setBallIdle();
    if (m_settings && m_settings->autoHideMainWindow)
        pagewindows::restore(m_windows);
    if (runner) {
        // Stops only this page's own run; no usage report follows.
        runner->stopAndDelete();
        runner = nullptr;
        setRunCaption(false);
        return;
    }
    // Another run (an editor's) holds the registration, whatever its name.
    if (currentMacroThread()) {
        showRunWarning(currentMacroName());
        return;
    }
    const int row = selectedRow();
    if (row < 0 || selectedPath().isEmpty()) {
        showNotice(QStringLiteral("请先选择一个你想运行的宏文件"), 3000, &m_noSelectionPrompt);
        return;
    }
    // Name and file come from the same row.
    startRun(selectedPath(), rowName(row));
}

void macro::startRun(const QString &path, const QString &name)
{
    std::optional<StepList> read = readMacroFile(path);
    if (!read) {
        showNotice(QStringLiteral("当前选择文件文件提取错误"), 3000);
        return;
    }
    setRunCaption(true);
    // The runner reads the steps until its thread has ended; they go with it.
    auto *steps = new StepList(std::move(*read));
    m_runStepCount = steps->size();
    auto *run = new macroThreadWorks(steps, name);
    connect(run, &QObject::destroyed, [steps] { delete steps; });
    runner = run;
    connect(run, &macroThreadWorks::workEndSignalse, this, [this, run](int) { onRunFinished(run); });
    run->start(QThread::InheritPriority);
    m_startTime = QDateTime::currentDateTime();
    if (sphere *b = ball())
        b->setStatus(sphere::CountUp, QStringLiteral("执行中(") + hotKeyText(4) + ')', 0, 1000);
    if (m_settings && m_settings->autoHideMainWindow)
        pagewindows::minimise(m_windows);
}

void macro::onRunFinished(macroThreadWorks *finished)
{
    // An end already on its way when the user stopped the run is not a second end.
    if (!runner || runner != finished)
        return;
    setRunCaption(false);
    runner->stopAndDelete();
    runner = nullptr;
    setBallIdle();
    if (m_settings && m_settings->autoHideMainWindow)
        pagewindows::restore(m_windows);
    if (usageReport)
        usageReport(4, m_startTime, m_userState ? m_userState->userId : 0, m_runStepCount);
}

void macro::showRunWarning(const QString &name)
{
    BaseDialog warning(QStringLiteral("警告！！！"));
    warning.setContentSize(300, 100);
    addCentredText(warning, QStringLiteral("请先关闭正在运行的宏文件：\n") + name);
    connect(&warning.okButton, &QPushButton::clicked, this, [this, &warning] { stopOtherRun(&warning); });
    connect(&warning.cancelButton, &QPushButton::clicked, &warning, &QDialog::hide);
    QTimer::singleShot(5000, &warning, &QDialog::hide);
    runModal(warning);
}

void macro::stopOtherRun(QDialog *warning)
{
    // Its owner deletes the run once its thread has ended.
    if (macroThreadWorks *other = currentMacroThread())
        other->requestStop();
    warning->hide();
    // Starts over: the selected file runs once the other run has ended, or the warning
    // comes again.
    QTimer::singleShot(100, this, [this] { emit runButton.clicked(); });
}

void macro::stopRun()
{
    // Only the run registered now: a run started after the key is not touched.
    if (macroThreadWorks *current = currentMacroThread()) {
        current->requestStop();
        const QPointer<macroThreadWorks> stopped(current);
        QTimer::singleShot(100, this, [stopped] {
            if (stopped && currentMacroThread() == stopped) {
                qCWarning(lcMacroPage)
                    << "the macro run" << stopped->name() << "did not stop in time; new runs may start";
                clearMacroRegistration(stopped);
            }
        });
    }
    setRunCaption(false);
}

void macro::triggerRun()
{
    if (runner) {
        emit runButton.clicked();
        return;
    }
    const QList<EditMacro *> editors = openEditorList();
    if (currentMacroThread()) {
        // The editor whose run it is stops it; another run gets the warning.
        const QString name = currentMacroName();
        for (EditMacro *editor : editors) {
            if (editor->macroName() == name) {
                editor->clickRun();
                return;
            }
        }
        emit runButton.clicked();
        return;
    }
    if (editors.isEmpty())
        emit runButton.clicked();
    else if (editors.size() == 1)
        editors.first()->clickRun();
    else
        askBeforeEditorRun(editors.last());
}

void macro::askBeforeEditorRun(EditMacro *last)
{
    if (m_editorsPrompt)
        m_editorsPrompt->hide();
    const QPointer<EditMacro> chosen(last);
    BaseDialog prompt(QStringLiteral("警告"));
    prompt.setContentSize(350, 100);
    prompt.closeButton->hide();
    addCentredText(prompt, QStringLiteral("当前打开多个文件将执行最近选择的文件:\n") + last->macroName());
    bool cancelled = false;
    connect(&prompt.okButton, &QPushButton::clicked, &prompt, &QDialog::hide);
    connect(&prompt.cancelButton, &QPushButton::clicked, &prompt, [&] {
        cancelled = true;
        prompt.hide();
    });
    m_editorsPrompt = &prompt;
    runModal(prompt);
    if (!cancelled && chosen)
        chosen->clickRun();
}
