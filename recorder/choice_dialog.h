#pragma once

#include "widgets/dialog_frame.h"

// Asked before recording into a file that holds events: overwrite it, append to it or record
// into a new file. Closing it any other way (its close button, Esc) is a cancel.
class RecordChoiceDialog : public BaseDialog
{
    Q_OBJECT
public:
    enum Choice { Cancel, Overwrite, Append, NewFile };

    explicit RecordChoiceDialog(QWidget *parent = nullptr);

    // Runs the dialog modally from a fresh Cancel and returns what was chosen.
    Choice ask();
    Choice choice = Cancel;

    QPushButton overwriteButton;
    QPushButton appendButton;
    QPushButton newButton;
};
