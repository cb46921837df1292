#pragma once

// Drives step dialogs through their real controls, as a user would: clicks, typed keys and
// the modal run the editor gives them.

#include "dialogs/action_dialog.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

namespace testsupport {

// Typed as a user would: select all, then the new value.
void typeSpin(QSpinBox *box, int value);
// Home, then Down until the index (keys the user would press in the closed combo).
void pickCombo(QComboBox *box, int index);
// Clicks the box when its state differs.
void clickToState(QAbstractButton *box, bool checked);
// ASCII as key presses, other characters as the input method commits them.
void typeText(QWidget *w, const QString &text);
void typeLine(QLineEdit *edit, const QString &text);
// Lines are typed and separated by Return.
void typePlainText(QTextEdit *edit, const QString &text);
void typeDelay(const DelayPair &pair, int value, int unit);
void click(QAbstractButton *button);

// What the editor does with a dialog: runs it modally while `during` drives it, and collects
// what it hands over. A dialog `during` left open is closed (and false returned).
bool runModal(ActionDialog *dialog, const std::function<void()> &during, QList<MacroDialogNode> *handedOver);

// Clicks OK while a validation prompt is expected; returns the prompt's message (empty when no
// prompt appeared within kBoxWaitMs) after answering it with its "确定".
QString clickOkExpectingPrompt(ActionDialog *dialog);
// The same for any button; the prompt may come up to timeoutMs after the click.
QString clickExpectingPrompt(QAbstractButton *button, int timeoutMs);
// Closes the open popup (the found marker's), as the user's next click would.
void dismissPopup();

// The values every input control of the form shows, in widget order.
QVariantList formState(const QWidget *form);

} // namespace testsupport
