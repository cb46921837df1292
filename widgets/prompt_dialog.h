#pragma once

#include "widgets/draggable_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

// The confirmation and message box: a 390 x 308 frameless dialog titled "提示" with a wrapped
// message, an optional "同时删除本地文件" check box and the buttons "取消" and "确定". It reports
// the choice only through its signals (each emitted while the dialog is still visible, then
// the dialog hides, which ends exec()). Owners may relabel the buttons through okButton and
// cancelButton, or through the dynamic properties "ok" and "no" (each a QPushButton*).
class MyPrompt : public DraggableDialog
{
    Q_OBJECT
public:
    MyPrompt(const QString &text, bool withCheckBox, QWidget *parent = nullptr);

    int exec() override;

    QCheckBox *checkBox = nullptr;
    QLabel *textLabel = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *okButton = nullptr;

signals:
    // "确定": n is 1 when the check box is checked, else 0.
    void OKSignalse(int n = 0);
    // "取消": always 0.
    void ClearSignalse(int n = 0);
    // The title bar's close button.
    void closeSignalse();
};
