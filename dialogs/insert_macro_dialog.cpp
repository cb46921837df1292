/*
 * Picks the macro file that an insert-macro step plays back; FileStepDialog builds the file row
 * and stores the choice.
 */
#include "dialogs/flow_dialogs.h"

macroDialog_insertMacro::macroDialog_insertMacro(QWidget *parent)
    : FileStepDialog(ActionKind::insertMacro, QStringLiteral("插入鼠标宏"),
        { 1, "All Files (*.tvmc)", "请选择一个宏文件" }, parent)
{
    buildForm<InsertMacroData>(
        QStringLiteral("回放鼠标宏文件"), QStringLiteral("选择需要回放的鼠标宏文件"), 200);
    finishConstruction(539, 159);
}
