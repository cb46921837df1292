/*
 * Declares the dialogs for a key click, typed text and a fixed shortcut. Each one builds its form
 * in the constructor and keeps its widgets as public members that the field binder pairs with
 * record fields.
 */
#pragma once

// The key-click, text-input and shortcut dialogs (kinds 3, 4 and 5).

#include "dialogs/action_dialog.h"

class MyLineEdit;

class macroDialog_keysetclide : public ActionDialog
{
public:
    explicit macroDialog_keysetclide(QWidget *parent = nullptr);
    QString validate() override;

    MyLineEdit *keyEdit = nullptr;
    QComboBox *actionCombo = nullptr;
    // The same modifier boxes that the mouse-click dialog uses.
    ModifierBoxes modifiers;
    DelayPair delay;
};

class macroDialog_keysetInput : public ActionDialog
{
public:
    explicit macroDialog_keysetInput(QWidget *parent = nullptr);

    QTextEdit *textEdit = nullptr;
    QSpinBox *repeatSpin = nullptr;
    DelayPair delay;
};

class macroDialog_keysetKey : public ActionDialog
{
public:
    explicit macroDialog_keysetKey(QWidget *parent = nullptr);

    QComboBox *shortcutCombo = nullptr;
    DelayPair delay;
};
