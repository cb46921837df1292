#pragma once

#include "widgets/dialog_frame.h"

#include <QLineEdit>

// The dialog that names a recording file: its name and its folder, with a button that picks
// the folder. "确定" only emits accepted(); the owner checks the entries and closes it.
class FileNameDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit FileNameDialog(const QString &title, QWidget *parent = nullptr);

    QString name() const { return nameEdit.text(); }
    QString folder() const { return folderEdit.text(); }

    QLineEdit nameEdit;
    QLineEdit folderEdit;
    QPushButton hintButton;
    QPushButton browseButton;

    // "文件名不能包含下列任何字符：\ / : * ? " < > |"
    static QString forbiddenText();
    static bool hasForbiddenCharacter(const QString &name);

signals:
    void accepted();
};
