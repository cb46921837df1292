/*
 * Builds the loop step's form: the step where the loop restarts, either a pass count or running
 * until the macro ends, and what happens after the loop. Every control binds to a CycleData field,
 * and the two radios map onto one flag through a custom pair.
 */
#include "dialogs/flow_dialogs.h"

macroDialog_cycle::macroDialog_cycle(const StepListView &steps, QWidget *parent)
    : ActionDialog(ActionKind::cycle, QStringLiteral("循环"), parent)
{
    // Read once: both step spins are made from the step count at the time the dialog opens.
    const int count = steps.stepCount();
    addHeader(QStringLiteral("放置在所需循环下方，执行时跳转到指定动作形成循环"));
    loopStartSpin = makeStepSpin(count, QSize(64, 30));
    addRow({ makeLabel(QStringLiteral("开始循环的步骤")), loopStartSpin });
    passesRadio = makeRadio(QStringLiteral("循环"));
    // Counting passes is the default mode until a record is bound.
    passesRadio->setChecked(true);
    passesSpin = makeSpin(0, 9999, 1, QSize(64, 30));
    addRow({ makeLabel(QStringLiteral("循环次数"), QSize(64, 23)), passesRadio, passesSpin,
        makeLabel(QStringLiteral("次后停止")) });
    foreverRadio = makeRadio(QStringLiteral("一直运行，直到宏终止"));
    addRow({ makeLabel(QString(), QSize(64, 23)), foreverRadio });
    afterLoopCombo = makeNextStepCombo();
    addRow({ makeLabel(QStringLiteral("循环结束后")), afterLoopCombo });
    afterStepSpin = makeStepSpin(count, QSize(64, 30));
    addRow({ makeLabel(QStringLiteral("指定步骤"), QSize(64, 23)), afterStepSpin });

    // The custom pair turns loopForever into a radio choice and back: any non-zero value checks
    // the forever radio, and saving writes only 0 or 1, so a stored 2 reads as forever and saves
    // as 1.
    bind<CycleData>()
        .spin(loopStartSpin, &CycleData::loopStart)
        .custom(
            [this](
                const CycleData &r) { (r.loopForever != 0 ? foreverRadio : passesRadio)->setChecked(true); },
            [this](CycleData &r) { r.loopForever = foreverRadio->isChecked() ? 1 : 0; })
        .spin(passesSpin, &CycleData::passes)
        .combo(afterLoopCombo, &CycleData::afterLoop)
        .spin(afterStepSpin, &CycleData::afterStep);
    finishConstruction(556, 338);
}
