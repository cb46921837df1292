#pragma once

#include "widgets/dialog_frame.h"

#include <QLineEdit>

// The dialog that names a file: its name (without extension) and its folder, with a button
// that picks the folder and a hint that lists the characters a name may not hold. "确定" only
// emits accepted(); the owner checks the entries and hides the dialog when it may close.
class NameFolderDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit NameFolderDialog(const QString &title, QWidget *parent = nullptr);

    QString name() const { return nameEdit.text(); }
    QString folder() const { return folderEdit.text(); }

    QLineEdit nameEdit;
    QLineEdit folderEdit;
    QPushButton hintButton;
    QPushButton browseButton;

    // "文件名不能包含下列任何字符：\ / : * ? " < > |"
    static QString forbiddenText();
    // Slash, backslash, colon, asterisk, question mark, double quote, less-than, greater-than,
    // vertical bar or NUL.
    static bool hasForbiddenCharacter(const QString &name);

signals:
    void accepted();
};
