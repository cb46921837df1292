#pragma once

// The mouse-move, mouse-click and wheel dialogs (kinds 0, 1 and 2).

#include "dialogs/action_dialog.h"

// The seconds and milliseconds boxes of a duration kept as a time of day.
struct DurationPair
{
    QSpinBox *seconds = nullptr;
    QSpinBox *milliseconds = nullptr;

    void show(StoredTime stored) const;
    StoredTime value() const;
    // The message of a duration the record cannot hold (a day or more); empty when it fits.
    QString refusal() const;
};

class macroDialog_mouseMove : public ActionDialog
{
public:
    explicit macroDialog_mouseMove(QWidget *parent = nullptr);
    QString validate() override;

    QCheckBox *savedPointCheck = nullptr; // "移动到保存坐标"
    QCheckBox *relativeCheck = nullptr; // "以当前坐标为原点进行移动"
    QLabel *xCaption = nullptr;
    QSpinBox *xSpin = nullptr;
    QLabel *yCaption = nullptr;
    QSpinBox *ySpin = nullptr;
    QPushButton *pickButton = nullptr; // "选取坐标"
    DurationPair duration;
    QCheckBox *tickCheck = nullptr; // "刷新频率"
    QSpinBox *tickSpin = nullptr;
    QCheckBox *jitterCheck = nullptr;
    QSpinBox *jitterXSpin = nullptr;
    QSpinBox *jitterYSpin = nullptr;
    DelayPair delay;

private:
    void connectOwnSignals() override;
    void onRelativeClicked();
    void onSavedPointClicked();
};

class macroDialog_mouseClick : public ActionDialog
{
public:
    explicit macroDialog_mouseClick(QWidget *parent = nullptr);

    QCheckBox *moveFirstCheck = nullptr; // "移动到坐标  X"
    QSpinBox *xSpin = nullptr;
    QSpinBox *ySpin = nullptr;
    QPushButton *pickButton = nullptr;
    QComboBox *buttonCombo = nullptr;
    QComboBox *actionCombo = nullptr;
    ModifierBoxes modifiers;
    DelayPair delay;

private:
    void connectOwnSignals() override;
};

class macroDialog_mouseRoller : public ActionDialog
{
public:
    explicit macroDialog_mouseRoller(QWidget *parent = nullptr);
    QString validate() override;

    QComboBox *typeCombo = nullptr; // "垂直", "水平"
    QComboBox *directionCombo = nullptr;
    QSpinBox *stepsSpin = nullptr;
    QSpinBox *amountSpin = nullptr;
    DurationPair duration;
    DelayPair delay;

private:
    void connectOwnSignals() override;
    void onTypeActivated(int index);
};

// The "选取坐标" button.
QPushButton *makePickButton(QWidget *parent);
// Object names that say what the boxes hold, the same in every mouse dialog.
void nameDuration(const DurationPair &pair);
void namePoint(QSpinBox *x, QSpinBox *y);
// Runs the point picker and puts the picked screen point into the boxes; Esc leaves them.
void pickPointInto(QSpinBox *x, QSpinBox *y);
