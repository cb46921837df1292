/*
 * Edits a fixed-shortcut step: one of seven Ctrl shortcuts chosen from a combo, plus a delay.
 */
#include "dialogs/keyboard_dialogs.h"

macroDialog_keysetKey::macroDialog_keysetKey(QWidget *parent)
    : ActionDialog(ActionKind::keysetKey, QStringLiteral("快捷按键"), parent)
{
    addHeader(QStringLiteral("如果需要使用更复杂的快捷键，请使用键盘单击设置"));
    shortcutCombo = makeCombo(
        { QStringLiteral("Ctr+C(复制)"), QStringLiteral("Ctr+V(粘贴)"), QStringLiteral("Ctr+X(剪切)"),
            QStringLiteral("Ctr+A(全选)"), QStringLiteral("Ctr+F(查找)"), QStringLiteral("Ctr+Z(恢复)"),
            QStringLiteral("Ctr+Y(返回)") },
        QSize(169, 36));
    addRow({ makeLabel(QStringLiteral("选择快捷键")), shortcutCombo });
    // Uses the default delay limit, whereas the mouse-move dialog passes 9999.
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    bind<KeysetKeyData>()
        .combo(shortcutCombo, &KeysetKeyData::shortcut)
        .delay(delay, &KeysetKeyData::delayUnit, &KeysetKeyData::delayValue);
    finishConstruction(503, 209);
}
