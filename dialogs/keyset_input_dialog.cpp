/*
 * Edits a typed-text step: the text, how many times to type it and the delay that follows.
 */
#include "dialogs/keyboard_dialogs.h"

macroDialog_keysetInput::macroDialog_keysetInput(QWidget *parent)
    : ActionDialog(ActionKind::keysetInput, QStringLiteral("快捷输入"), parent)
{
    addHeader(QStringLiteral("模拟键盘输入一段文本，可重复输入多次"));
    addRow({ makeLabel(QStringLiteral("需要输入的文本")) });
    textEdit = addTextBox(200, QStringLiteral("请在此输入文本"));
    // The range is 0 to 9999 and a new step starts at 1; 0 is accepted here.
    repeatSpin = makeSpin(0, 9999, 1);
    addRow({ makeLabel(QStringLiteral("重复次数")), repeatSpin, makeLabel(QStringLiteral("次")) });
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    bind<KeysetInputData>()
        .plainText(textEdit, &KeysetInputData::text)
        .spin(repeatSpin, &KeysetInputData::repeat)
        .delay(delay, &KeysetInputData::delayUnit, &KeysetInputData::delayValue);
    finishConstruction(600, 454);
}
