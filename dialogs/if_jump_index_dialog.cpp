/*
 * Edits a conditional-jump step: which step's last result to judge and, for success and for
 * failure, whether to go on and to which step. The binder pairs the step boxes and check boxes
 * with IfjumpIndexData fields. The four macro fields have no widget here and pass through the
 * dialog's own members, so they go back to the record as they were loaded unless restoreLists
 * replaced them.
 */
#include "dialogs/flow_dialogs.h"

#include "engine/macro_list.h"
#include "widgets/text_fit.h"

macroDialog_IfjumpIndex::macroDialog_IfjumpIndex(int stepCount, QWidget *parent)
    : ActionDialog(ActionKind::IfjumpIndex, QStringLiteral("判断跳转"), parent)
{
    addHeader(QStringLiteral("判断目标步骤最近一次执行/查找/识别结果(先执行宏再执行跳转)"));
    judgeSpin = makeStepSpin(stepCount, QSize(56, 36));
    addRow({ makeLabel(QStringLiteral("对步骤")), judgeSpin, makeLabel(QStringLiteral("进行判断")) });
    okCheck = makeCheck(QStringLiteral("启用后续动作，跳转至步骤"));
    okStepSpin = makeStepSpin(stepCount, QSize(56, 36));
    QLabel *okLabel = makeLabel(QStringLiteral("执行/判断成功："));
    // Both outcome labels get the same minimum width, so the success and failure rows line up.
    textfit::atLeast(okLabel, QSize(120, 0));
    addRow({ okLabel, okCheck, okStepSpin });
    failCheck = makeCheck(QStringLiteral("启用后续动作，跳转至步骤"));
    failStepSpin = makeStepSpin(stepCount, QSize(56, 36));
    QLabel *failLabel = makeLabel(QStringLiteral("执行/判断失败："));
    textfit::atLeast(failLabel, QSize(120, 0));
    addRow({ failLabel, failCheck, failStepSpin });

    bind<IfjumpIndexData>()
        .spin(judgeSpin, &IfjumpIndexData::judgeStep)
        .check(okCheck, &IfjumpIndexData::okJump)
        .spin(okStepSpin, &IfjumpIndexData::okStep)
        .check(failCheck, &IfjumpIndexData::failJump)
        .spin(failStepSpin, &IfjumpIndexData::failStep)
        .custom(
            [this](const IfjumpIndexData &r) {
                okRunMacro = r.okRunMacro;
                okMacro = r.okMacro;
                failRunMacro = r.failRunMacro;
                failMacro = r.failMacro;
            },
            [this](IfjumpIndexData &r) {
                r.okRunMacro = okRunMacro;
                r.okMacro = okMacro;
                r.failRunMacro = failRunMacro;
                r.failMacro = failMacro;
            });
    finishConstruction(600, 326);
}

void macroDialog_IfjumpIndex::restoreLists()
{
    // Both macro fields fall back to the first known file; when no file is listed they keep their
    // current values.
    knownFiles = MyDefine::listKnownFiles(1);
    if (!knownFiles.isEmpty())
        okMacro = failMacro = knownFiles.first();
}
