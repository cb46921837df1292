/*
 * Edits a random-wait step: two amount-and-unit pairs that bound the range the wait is generated
 * from.
 */
#include "dialogs/wait_dialogs.h"

macroDialog_randomStop::macroDialog_randomStop(QWidget *parent)
    : ActionDialog(ActionKind::randomStop, QStringLiteral("随机等待时间"), parent)
{
    addHeader(QStringLiteral("随机生成一个等待时间"));
    addRow({ makeLabel(QStringLiteral("随机等待时间范围")),
        makeHelpIcon(QStringLiteral("在等待随机范围内生成一个等待时间")) });
    first = { makeSpin(0, 999, 10), makeUnitCombo(6) };
    second = { makeSpin(0, 999, 10), makeUnitCombo(6) };
    addRow({ first.value, first.unit, makeLabel(QStringLiteral("~")), second.value, second.unit });
    // Both pairs go into lastDelayPairs, the list that the single-delay dialogs fill with their
    // one pair.
    lastDelayPairs = { first, second };

    bind<RandomStopData>()
        .delay(first, &RandomStopData::firstUnit, &RandomStopData::firstValue)
        .delay(second, &RandomStopData::secondUnit, &RandomStopData::secondValue);
    finishConstruction(519, 203);
}
