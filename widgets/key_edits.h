#pragma once

#include <QLineEdit>

// Captures one key for a key step and shows its name; nothing is typed into the edit. Tab and
// Backtab are captured too (they would otherwise move the focus). Owners read `key`.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MyLineEdit(QWidget *parent = nullptr);

    void setKey(int key);
    // The name shown for a Qt key code; "" for 0.
    static QString keyName(int key);

    int key = 0; // Qt::Key, 0 when none

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

// Captures a hot key (at most one modifier plus a key) and shows it as "Ctrl + F5". The owner
// loads and reads `modifier` and `key`; the constructor leaves them as they are given. Only a
// key that a hot key can be is stored: a modifier held alone shows as "Ctrl + " until it is
// let go, then the stored key shows again; other keys (arrows, Insert) change nothing.
class MyInputKeyWLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MyInputKeyWLineEdit(QWidget *parent = nullptr);

    // The text a press with these modifiers and key shows, and the modifier kept from them.
    static QString hotKeyText(Qt::KeyboardModifiers modifiers, int key, int *keptModifier = nullptr);

    int modifier = 0; // Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier or 0
    int key = 0; // Qt::Key of the last press

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void endModifierPreview();

    bool m_previewing = false; // a modifier is held alone and its prefix shows
    QString m_storedText; // the text before the preview
};
