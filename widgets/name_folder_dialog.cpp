/*
 * Builds the naming dialog inside BaseDialog's content area: two rows, each with a caption, a
 * fixed-size edit and a flat icon button. It wires the browse button to a folder chooser and the
 * frame's buttons to accepted() and hide(). The kForbidden list feeds both the hint's tooltip and
 * the name check, so the two always agree.
 */
#include "widgets/name_folder_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char *const kEditSheet
    = "QWidget{ border: 1px solid #eeeeee;background-color: #ffffff;font: 14px \"黑体\";"
      "color:#1F2127;padding-left: 10px;}";
// Nine characters; forbiddenText shows them and hasForbiddenCharacter tests names against them.
const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

// A caption, an edit of the dialog's size and style, and one icon button.
QHBoxLayout *entryRow(const QString &caption, QLineEdit *edit, QPushButton *button, const char *icon)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    edit->setFixedSize(150, 30);
    edit->setStyleSheet(kEditSheet);
    row->addWidget(edit);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setFlat(true);
    // Not auto-default and never focused, so Return in the dialog never triggers an icon button.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    row->addStretch();
    return row;
}

} // namespace

NameFolderDialog::NameFolderDialog(const QString &title, QWidget *parent)
    : BaseDialog(title, parent)
{
    content.setStyleSheet(
        "QWidget{background-color: #F5F6FA;border: 0px;border-radius: 6px;font: 16px \"黑体\";"
        "color: rgb(93, 100, 129);}");
    auto *layout = new QVBoxLayout(&content);
    layout->setContentsMargins(10, 10, 10, 20);
    QHBoxLayout *nameRow = entryRow(
        QStringLiteral("文件名："), &nameEdit, &hintButton, ":/homePage/photo/homePage/prompt.png");
    nameRow->setSpacing(20);
    hintButton.setToolTip(forbiddenText());
    layout->addLayout(nameRow);
    layout->addLayout(entryRow(
        QStringLiteral("文件路径："), &folderEdit, &browseButton, ":/homePage/photo/homePage/newFile.png"));

    connect(&browseButton, &QPushButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(
            nullptr, QStringLiteral("选择文件夹"), QString(), QFileDialog::ShowDirsOnly);
        // Cancelling the chooser gives an empty string, which leaves the typed path as it was.
        if (!dir.isEmpty())
            folderEdit.setText(dir);
    });
    // OK only emits accepted(), and the dialog stays open until its owner hides it, so the owner
    // can refuse bad entries.
    connect(&okButton, &QPushButton::clicked, this, &NameFolderDialog::accepted);
    connect(&cancelButton, &QPushButton::clicked, this, &QDialog::hide);
    setContentSize(300, 150);
}

QString NameFolderDialog::forbiddenText()
{
    QStringList chars;
    for (QChar c : kForbidden)
        chars << QString(c);
    return QStringLiteral("文件名不能包含下列任何字符：") + chars.join(' ');
}

bool NameFolderDialog::hasForbiddenCharacter(const QString &name)
{
    // For example, "a:b" returns true at ':' and "report" returns false; an empty name returns
    // false.
    for (QChar c : name)
        if (kForbidden.contains(c) || c == QChar(0))
            return true;
    return false;
}
