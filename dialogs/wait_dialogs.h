#pragma once

// The wait and random-wait dialogs (kinds 10 and 11). Their wait is what they restore from and
// store into the shared last delay.

#include "dialogs/action_dialog.h"

class macroDialog_stop : public ActionDialog
{
public:
    explicit macroDialog_stop(QWidget *parent = nullptr);

    DelayPair wait; // the unit combo adds "天", "月" and "暂停"
};

class macroDialog_randomStop : public ActionDialog
{
public:
    explicit macroDialog_randomStop(QWidget *parent = nullptr);

    DelayPair first; // the unit combos add "天" and "月"
    DelayPair second;
};
