/*
 * Edits a jump step: the target step, an optional jump back after some steps, a cap on how often
 * the jump fires and where to continue once that cap is reached.
 */
#include "dialogs/flow_dialogs.h"

macroDialog_jumpIndex::macroDialog_jumpIndex(const StepListView &steps, QWidget *parent)
    : ActionDialog(ActionKind::jumpIndex, QStringLiteral("跳转到指定步骤"), parent)
{
    const int count = steps.stepCount();
    addHeader(QStringLiteral("跳转到指定的动作继续执行"));
    returnCheck = makeCheck(QStringLiteral("执行"));
    // Every step box takes its range from the step count, which is read once here.
    returnStepsSpin = makeStepSpin(count, QSize(56, 36));
    addRow({ returnCheck, returnStepsSpin, makeLabel(QStringLiteral("步会跳回当前步骤")) });
    targetSpin = makeStepSpin(count, QSize(56, 36));
    addRow({ makeLabel(QStringLiteral("跳转步骤")), targetSpin });
    // The range starts at 0, so a stored -1 (no limit) is clamped to 0 on load. On save, 0 becomes
    // -1 again, while 5 stays 5.
    maxJumpsSpin = makeSpin(0, 99, 0, QSize(56, 36));
    addRow({ makeLabel(QStringLiteral("最高跳转次数")), maxJumpsSpin,
        makeLabel(QStringLiteral("0代表在此处一直跳转")) });
    afterMaxCombo = makeNextStepCombo();
    addRow({ makeLabel(QStringLiteral("到达最高跳转次数后")), afterMaxCombo });
    afterStepSpin = makeStepSpin(count, QSize(64, 30));
    addRow({ makeLabel(QStringLiteral("指定步骤"), QSize(64, 23)), afterStepSpin });

    // 0 in the box means no limit, which the record keeps as -1.
    bind<JumpIndexData>()
        .spin(targetSpin, &JumpIndexData::target)
        .check(returnCheck, &JumpIndexData::returnBack)
        .spin(returnStepsSpin, &JumpIndexData::returnSteps)
        .custom([this](const JumpIndexData &r) { maxJumpsSpin->setValue(r.maxJumps); },
            [this](
                JumpIndexData &r) { r.maxJumps = maxJumpsSpin->value() == 0 ? -1 : maxJumpsSpin->value(); })
        .combo(afterMaxCombo, &JumpIndexData::afterMax)
        .spin(afterStepSpin, &JumpIndexData::afterStep);
    finishConstruction(459, 319);
}
