#pragma once

// The dialogs of the flow steps: play a recording, run a macro file, loop, jump, branch on a
// step's result and end the macro (kinds 12 to 17). None of them carries the shared last delay.

#include "dialogs/action_dialog.h"

class macroDialog_stopMacro : public ActionDialog
{
public:
    explicit macroDialog_stopMacro(QWidget *parent = nullptr);

    QRadioButton *thisMacroRadio = nullptr; // "结束本宏的运行"
    QRadioButton *wholeRunRadio = nullptr; // "结束整个宏的运行"
};
