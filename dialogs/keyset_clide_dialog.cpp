/*
 * Edits a key-click step: one key captured by a MyLineEdit, whether it is clicked, pressed or
 * released, the modifier boxes and a delay.
 */
#include "dialogs/keyboard_dialogs.h"

#include "widgets/key_edits.h"
#include "widgets/style_sheets.h"

macroDialog_keysetclide::macroDialog_keysetclide(QWidget *parent)
    : ActionDialog(ActionKind::keysetclide, QStringLiteral("键盘点击"), parent)
{
    addHeader(QStringLiteral("模拟键盘单击、按住、抬起等单击动作"));
    // The key box is made here rather than by a helper. Its key passes through setKey and the key
    // member instead of through a plain field binding.
    keyEdit = new MyLineEdit(&content);
    keyEdit->setFixedSize(127, 36);
    keyEdit->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::WhiteField));
    addRow({ makeLabel(QStringLiteral("键盘按键")), keyEdit });
    actionCombo
        = makeCombo({ QStringLiteral("单击（按下+松开）"), QStringLiteral("按下"), QStringLiteral("松开") },
            QSize(200, 36));
    addRow({ makeLabel(QStringLiteral("键盘动作")), actionCombo });
    modifiers = addModifierRows();
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    bind<KeysetClideData>()
        .custom([this](const KeysetClideData &r) { keyEdit->setKey(r.key); },
            [this](KeysetClideData &r) { r.key = keyEdit->key; })
        .combo(actionCombo, &KeysetClideData::action)
        .custom([this](const KeysetClideData &r) { modifiers.show(r.modifiers); },
            [this](KeysetClideData &r) { r.modifiers = modifiers.codes(); })
        .delay(delay, &KeysetClideData::delayUnit, &KeysetClideData::delayValue);
    finishConstruction(611, 318);
}

QString macroDialog_keysetclide::validate()
{
    // Checks the text the box shows, not the bound key member; an empty text blocks saving with
    // this message.
    return keyEdit->text().isEmpty() ? QStringLiteral("请选择需要模拟的键盘控件") : QString();
}
