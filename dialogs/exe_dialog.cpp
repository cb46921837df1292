/*
 * Builds the step dialog that starts or closes a program. The combo lists installed programs plus
 * any file the user chooses, kept index for index with the programs list. chosenPath and
 * chosenName hold the program the step will save; they come from the first listed program, the
 * activated entry, a chosen file or the record. Arguments are edited as one space-separated line
 * and saved as a list.
 */
#include "dialogs/system_dialogs.h"

#include "widgets/style_sheets.h"

#include <QFileDialog>
#include <QFileInfo>

macroDialog_exe::macroDialog_exe(QWidget *parent)
    : ActionDialog(ActionKind::exe, QStringLiteral("启动/关闭程序"), parent)
{
    addHeader(QStringLiteral("自动启动或关闭指定的软件程序"));
    startRadio = makeRadio(QStringLiteral("启动程序"));
    startRadio->setChecked(true);
    closeRadio = makeRadio(QStringLiteral("关闭程序"));
    addRow({ makeLabel(QStringLiteral("请选择启动/关闭程序")), startRadio, closeRadio });
    programCombo = makeListCombo(QStringLiteral("选择程序"), QSize(160, 30));
    chooseButton = makeIconButton(QStringLiteral(":/operate/photo/operate/file.png"));
    addRow({ makeLabel(QStringLiteral("选择需要启动/关闭的程序")), programCombo, chooseButton });
    argumentsEdit = new QLineEdit(&content);
    argumentsEdit->setFixedSize(167, 30);
    argumentsEdit->setPlaceholderText(QStringLiteral("默认为空"));
    argumentsEdit->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::WhiteField));
    addRow({ makeLabel(QStringLiteral("启动程序命令:")), argumentsEdit });
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    // start is read as true for any non-zero value and written back as 1 or 0.
    bind<ExeData>()
        .custom([this](const ExeData &r) { (r.start != 0 ? startRadio : closeRadio)->setChecked(true); },
            [this](ExeData &r) { r.start = startRadio->isChecked() ? 1 : 0; })
        .combo(programCombo, &ExeData::programIndex)
        .custom(
            [this](const ExeData &r) {
                // Path and name come from the record, not from the combo, so a program missing
                // from this machine's list is still saved unchanged.
                chosenPath = r.path;
                chosenName = r.name;
            },
            [this](ExeData &r) {
                r.path = chosenPath;
                r.name = chosenName;
            })
        .custom([this](const ExeData &r) { argumentsEdit->setText(r.arguments.join(QLatin1Char(' '))); },
            [this](ExeData &r) {
                // Split on single spaces with empty parts dropped, so an argument containing a
                // space cannot be kept: "a  b" saves as [a, b] and reloads as "a b".
                r.arguments = argumentsEdit->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            })
        .delay(delay, &ExeData::delayUnit, &ExeData::delayValue);
    finishConstruction(513, 302);
}

void macroDialog_exe::restoreLists()
{
    // Both listings are joined, and combo items are added in the same order, so a combo index is
    // also an index into programs.
    programs = MyDefine::listInstalledPrograms(false) + MyDefine::listInstalledPrograms(true);
    // Defaults to the first program so that a step saved without any activation still names one;
    // an empty list leaves the previous choice.
    if (!programs.isEmpty()) {
        chosenPath = programs.first().programPath;
        chosenName = programs.first().displayName;
    }
    for (const InstalledProgram &p : programs)
        addProgramItem(p.displayName);
}

void macroDialog_exe::addProgramItem(const QString &name)
{
    programCombo->addItem(name);
    // The full name is repeated as a tooltip because the combo is only 160 pixels wide.
    programCombo->setItemData(programCombo->count() - 1, name, Qt::ToolTipRole);
}

void macroDialog_exe::connectOwnSignals()
{
    connect(chooseButton, &QPushButton::clicked, this, &macroDialog_exe::chooseProgram);
    connect(
        programCombo, QOverload<int>::of(&QComboBox::activated), this, &macroDialog_exe::onProgramActivated);
    connect(argumentsEdit, &QLineEdit::returnPressed, this, &macroDialog_exe::onArgumentsReturn);
}

void macroDialog_exe::onProgramActivated()
{
    const int index = programCombo->currentIndex();
    // Rejects an index with no programs entry, such as -1 when the combo is empty.
    if (index < 0 || index >= programs.size())
        return;
    chosenPath = programs.at(index).programPath;
    chosenName = programs.at(index).displayName;
}

void macroDialog_exe::chooseProgram()
{
    // Programs here carry no ".exe": every file is offered first.
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开文件"), QString(), QStringLiteral("All Files (*);;EXE Files (*.exe)"));
    if (chosen.isEmpty())
        return;
    chosenPath = chosen;
    // baseName drops everything from the first dot: C:/tools/my.app.exe gives "my".
    chosenName = QFileInfo(chosen).baseName();
    // Appended to programs as well as to the combo to keep the two aligned for onProgramActivated.
    programs << InstalledProgram { chosenName, chosen, QString(), QString() };
    addProgramItem(chosenName);
    // setCurrentIndex does not emit activated, which is why chosenPath was set directly above.
    programCombo->setCurrentIndex(programCombo->count() - 1);
}

void macroDialog_exe::onArgumentsReturn()
{
    keepFormAsPending();
}
