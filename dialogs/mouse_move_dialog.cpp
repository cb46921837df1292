/*
 * Edits a mouse-move step: a target point (absolute, relative to the cursor, or the saved point),
 * the total duration, an optional refresh interval, optional random jitter and a delay. Two check
 * boxes reshape the form. The saved-point box hides the point controls and the relative box; the
 * relative box renames the X caption and hides the pick button. These handlers run on user clicks,
 * and the loaders also call them, because setChecked does not emit clicked.
 */
#include "dialogs/mouse_dialogs.h"

macroDialog_mouseMove::macroDialog_mouseMove(QWidget *parent)
    : ActionDialog(ActionKind::mouseMove, QStringLiteral("鼠标移动"), parent)
{
    // The sheet applies to every child widget of the dialog, not only to the content area.
    setStyleSheet(QStringLiteral("QWidget{background-color: #ffffff;border: 0px;border-radius: 6px;"
                                 "font: 14px \"黑体\";color: rgb(93, 100, 129);}"));
    addHeader(QStringLiteral("将鼠标移动到或(点击)指定位置"));
    savedPointCheck = makeCheck(QStringLiteral("移动到保存坐标"));
    savedPointCheck->setFixedHeight(30);
    addRow({ savedPointCheck,
        makeHelpIcon(
            QStringLiteral("默认坐标为(0,0),检测模块更新该坐标后可调用（在游戏中尽量避免跳跃鼠标动作）")) });
    relativeCheck = makeCheck(QStringLiteral("以当前坐标为原点进行移动"));
    relativeCheck->setFixedHeight(30);
    addRow({ relativeCheck });
    xCaption = makeLabel(QStringLiteral("移动到坐标  X"));
    xSpin = makeSpin(-9999, 9999, 0);
    yCaption = makeLabel(QStringLiteral("Y"));
    ySpin = makeSpin(-9999, 9999, 0);
    pickButton = makePickButton(&content);
    addRow({ xCaption, xSpin, yCaption, ySpin, pickButton });
    namePoint(xSpin, ySpin);
    // The boxes allow up to 999999 s, but validate refuses anything from one day on, for example
    // 86400 s and 0 ms.
    duration = { makeSpin(0, 999999, 1, QSize(80, 30)), makeSpin(0, 999, 0) };
    nameDuration(duration);
    addRow({ makeLabel(QStringLiteral("移动总时长")), duration.seconds, makeLabel(QStringLiteral("秒")),
        duration.milliseconds, makeLabel(QStringLiteral("豪秒")) });
    tickCheck = makeCheck(QStringLiteral("刷新频率"));
    tickSpin = makeSpin(0, 99999, 1, QSize(70, 30));
    addRow({ tickCheck, tickSpin, makeLabel(QStringLiteral("豪秒")),
        makeHelpIcon(
            QStringLiteral("鼠标在移动时的刷新频率,一般以一个像素的为10毫秒为基数为亦（即默认频率）")) });
    jitterCheck = makeCheck(QStringLiteral("添加坐标随机抖动"));
    addRow({ jitterCheck,
        makeHelpIcon(
            QStringLiteral("开启后，在原始坐标的基础上加一个随机偏移量，模拟出更加真实的鼠标操作")) });
    jitterXSpin = makeSpin(0, 9999, 0);
    addRow(
        { makeLabel(QStringLiteral("横坐标（X）随机抖动")), jitterXSpin, makeLabel(QStringLiteral("像素")) });
    jitterYSpin = makeSpin(0, 9999, 0);
    addRow(
        { makeLabel(QStringLiteral("纵坐标（Y）随机抖动")), jitterYSpin, makeLabel(QStringLiteral("像素")) });
    delay = addDelayBlock(9999);
    lastDelayPairs = { delay };

    bind<MouseMoveData>()
        .custom(
            [this](const MouseMoveData &r) {
                // The relative box is loaded before the saved-point box, so when the saved point
                // is set its handler hides the pick button last. In the reverse order, a
                // non-relative load would show the button again.
                relativeCheck->setChecked(r.relative != 0);
                onRelativeClicked();
            },
            [this](MouseMoveData &r) { r.relative = relativeCheck->isChecked() ? 1 : 0; })
        .custom(
            [this](const MouseMoveData &r) {
                savedPointCheck->setChecked(r.useSavedPoint != 0);
                onSavedPointClicked();
            },
            [this](MouseMoveData &r) { r.useSavedPoint = savedPointCheck->isChecked() ? 1 : 0; })
        .custom([this](const MouseMoveData &r) { duration.show(r.duration); },
            [this](MouseMoveData &r) { r.duration = duration.value(); })
        .spin(tickSpin, &MouseMoveData::tickMs)
        .check(tickCheck, &MouseMoveData::autoTick)
        .custom(
            [this](const MouseMoveData &r) {
                xSpin->setValue(r.target.x());
                ySpin->setValue(r.target.y());
            },
            [this](MouseMoveData &r) { r.target = QPoint(xSpin->value(), ySpin->value()); })
        .check(jitterCheck, &MouseMoveData::jitter)
        .spin(jitterXSpin, &MouseMoveData::jitterX)
        .spin(jitterYSpin, &MouseMoveData::jitterY)
        .delay(delay, &MouseMoveData::delayUnit, &MouseMoveData::delayValue);
    finishConstruction(544, 493);
}

QString macroDialog_mouseMove::validate()
{
    // Only the duration can be refused; the point, jitter and tick values are kept in range by
    // their boxes.
    return duration.refusal();
}

void macroDialog_mouseMove::connectOwnSignals()
{
    connect(relativeCheck, &QCheckBox::clicked, this, &macroDialog_mouseMove::onRelativeClicked);
    connect(savedPointCheck, &QCheckBox::clicked, this, &macroDialog_mouseMove::onSavedPointClicked);
    connect(pickButton, &QPushButton::clicked, this, [this] { pickPointInto(xSpin, ySpin); });
}

void macroDialog_mouseMove::onRelativeClicked()
{
    const bool relative = relativeCheck->isChecked();
    // In relative mode the boxes hold an offset from the cursor, so the screen-point pick button
    // is hidden.
    xCaption->setText(relative ? QStringLiteral("增加坐标  X") : QStringLiteral("移动到坐标  X"));
    pickButton->setHidden(relative);
}

void macroDialog_mouseMove::onSavedPointClicked()
{
    const bool saved = savedPointCheck->isChecked();
    // The point row and the relative box switch together: while the saved point is in use, all of
    // them are hidden.
    for (QWidget *w :
        std::initializer_list<QWidget *> { xCaption, xSpin, yCaption, ySpin, pickButton, relativeCheck })
        w->setHidden(saved);
    // The loop has just shown the pick button; the relative handler hides it again if relative
    // mode is on.
    if (!saved)
        onRelativeClicked();
}
