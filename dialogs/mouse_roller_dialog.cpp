/*
 * Edits a wheel step: vertical or horizontal scrolling, the direction, the number of steps and the
 * degrees per step, the total duration and a delay. The direction entries depend on the type, so
 * the type handler refills the direction combo and resets it to its first entry.
 */
#include "dialogs/mouse_dialogs.h"

macroDialog_mouseRoller::macroDialog_mouseRoller(QWidget *parent)
    : ActionDialog(ActionKind::mouseRoller, QStringLiteral("鼠标滚轮"), parent)
{
    addHeader(QStringLiteral("滚动滚轮鼠标，支持垂直或水平方向滚动"));
    typeCombo = makeCombo({ QStringLiteral("垂直"), QStringLiteral("水平") }, QSize(95, 36));
    addRow({ makeLabel(QStringLiteral("滚动类型")), typeCombo });
    directionCombo = makeCombo({}, QSize(95, 36));
    // Filled with the vertical directions here, so the combo is not empty before a record is
    // loaded.
    onTypeActivated(0);
    addRow({ makeLabel(QStringLiteral("滚动方向")), directionCombo });
    stepsSpin = makeSpin(0, 999999, 8, QSize(80, 30));
    amountSpin = makeSpin(0, 36000, 15, QSize(70, 30));
    addRow({ makeLabel(QStringLiteral("滚动步数")), stepsSpin, makeLabel(QStringLiteral("步，每步滚动")),
        amountSpin, makeLabel(QStringLiteral("度")) });
    duration = { makeSpin(0, 999999, 1, QSize(80, 30)), makeSpin(0, 999, 0) };
    nameDuration(duration);
    addRow({ makeLabel(QStringLiteral("滚动总时长")), duration.seconds, makeLabel(QStringLiteral("秒")),
        duration.milliseconds, makeLabel(QStringLiteral("豪秒")) });
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    bind<MouseRollerData>()
        .custom(
            [this](const MouseRollerData &r) {
                // The type is set and the directions refilled before the direction index is set,
                // because refilling resets the index to 0. For example, horizontal 1 and direction
                // 1 load as the horizontal type with its second direction.
                typeCombo->setCurrentIndex(qint8(r.horizontal));
                onTypeActivated(typeCombo->currentIndex());
                directionCombo->setCurrentIndex(qint8(r.direction));
            },
            [this](MouseRollerData &r) {
                r.horizontal = quint8(typeCombo->currentIndex());
                r.direction = quint8(directionCombo->currentIndex());
            })
        .spin(stepsSpin, &MouseRollerData::steps)
        .spin(amountSpin, &MouseRollerData::deltaPerStep)
        .custom([this](const MouseRollerData &r) { duration.show(r.duration); },
            [this](MouseRollerData &r) { r.duration = duration.value(); })
        .delay(delay, &MouseRollerData::delayUnit, &MouseRollerData::delayValue);
    finishConstruction(474, 292);
}

QString macroDialog_mouseRoller::validate()
{
    return duration.refusal();
}

void macroDialog_mouseRoller::connectOwnSignals()
{
    // activated fires only when the user chooses, not on setCurrentIndex, which is why the loader
    // calls the handler itself.
    connect(typeCombo, QOverload<int>::of(&QComboBox::activated), this,
        &macroDialog_mouseRoller::onTypeActivated);
}

void macroDialog_mouseRoller::onTypeActivated(int index)
{
    directionCombo->clear();
    if (index == 0)
        directionCombo->addItems({ QStringLiteral("向上"), QStringLiteral("向下") });
    else
        directionCombo->addItems({ QStringLiteral("向左"), QStringLiteral("向右") });
    directionCombo->setCurrentIndex(0);
}
