/*
 * Builds the step dialog that shuts down, restarts or puts the computer to sleep: one combo of
 * four power actions binds to ComputerData::action, and the OK button's text and tooltip follow
 * the chosen action.
 */
#include "dialogs/system_dialogs.h"

#include <QPushButton>

macroDialog_computer::macroDialog_computer(QWidget *parent)
    : ActionDialog(ActionKind::computer, QStringLiteral("关机/重启/休眠"), parent)
{
    addHeader(QStringLiteral("一般用于宏运行完成后，插入该动作使电脑自动关机/重启/休眠"));
    actionCombo = makeCombo(
        { QStringLiteral("关机"), QStringLiteral("重启"), QStringLiteral("休眠"), QStringLiteral("睡眠") },
        QSize(95, 36));
    addRow({ makeLabel(QStringLiteral("你想让电脑做什么")), actionCombo });

    bind<ComputerData>().combo(actionCombo, &ComputerData::action);
    finishConstruction(594, 203);
    // Run once at construction so the button names the first action before any change signal
    // fires; connectOwnSignals keeps it current after that.
    showAction();
}

void macroDialog_computer::connectOwnSignals()
{
    connect(actionCombo, &QComboBox::currentTextChanged, this, &macroDialog_computer::showAction);
}

// Shutting down by mistake loses the user's work, so the confirming button names the action.
void macroDialog_computer::showAction()
{
    const QString action = actionCombo->currentText();
    okButton.setText(QStringLiteral("确定") + action);
    okButton.setToolTip(QStringLiteral("宏运行到此步骤时，电脑将") + action);
}
