/*
 * Edits a mouse-click step: an optional move to a point first, the button, the click action,
 * modifier keys and a delay. The pick button fills in the point from the screen.
 */
#include "dialogs/mouse_dialogs.h"

macroDialog_mouseClick::macroDialog_mouseClick(QWidget *parent)
    : ActionDialog(ActionKind::mouseClick, QStringLiteral("鼠标点击"), parent)
{
    addHeader(QStringLiteral("将鼠标移动到或(点击)指定位置"));
    moveFirstCheck = makeCheck(QStringLiteral("移动到坐标  X"));
    // Coordinates range from -9999 to 9999; a picked or loaded point beyond that is clamped by the
    // boxes.
    xSpin = makeSpin(-9999, 9999, 0);
    ySpin = makeSpin(-9999, 9999, 0);
    pickButton = makePickButton(&content);
    namePoint(xSpin, ySpin);
    addRow({ moveFirstCheck, xSpin, makeLabel(QStringLiteral("Y")), ySpin, pickButton });
    buttonCombo
        = makeCombo({ QStringLiteral("鼠标左键"), QStringLiteral("鼠标右键"), QStringLiteral("鼠标中键") },
            QSize(127, 36));
    addRow({ makeLabel(QStringLiteral("鼠标按键")), buttonCombo });
    // Offers four actions, where the key-click dialog has three; only here is a double click
    // available.
    actionCombo = makeCombo({ QStringLiteral("单击（按下+松开）"), QStringLiteral("双击"),
                                QStringLiteral("按下"), QStringLiteral("松开") },
        QSize(200, 36));
    addRow({ makeLabel(QStringLiteral("点击动作")), actionCombo });
    modifiers = addModifierRows();
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    bind<MouseClickData>()
        .custom(
            [this](const MouseClickData &r) {
                xSpin->setValue(r.position.x());
                ySpin->setValue(r.position.y());
            },
            [this](MouseClickData &r) { r.position = QPoint(xSpin->value(), ySpin->value()); })
        .check(moveFirstCheck, &MouseClickData::moveFirst)
        .combo(buttonCombo, &MouseClickData::button)
        .combo(actionCombo, &MouseClickData::action)
        .custom([this](const MouseClickData &r) { modifiers.show(r.modifiers); },
            [this](MouseClickData &r) { r.modifiers = modifiers.codes(); })
        .delay(delay, &MouseClickData::delayUnit, &MouseClickData::delayValue);
    finishConstruction(611, 358);
}

void macroDialog_mouseClick::connectOwnSignals()
{
    // The picker writes both boxes directly; the position field takes their values only when the
    // binder saves the form.
    connect(pickButton, &QPushButton::clicked, this, [this] { pickPointInto(xSpin, ySpin); });
}
