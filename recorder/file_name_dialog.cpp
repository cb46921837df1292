#include "recorder/file_name_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char *const kEditSheet
    = "QWidget{ border: 1px solid #eeeeee;background-color: #ffffff;font: 14px \"黑体\";"
      "color:#1F2127;padding-left: 10px;}";
const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

} // namespace

FileNameDialog::FileNameDialog(const QString &title, QWidget *parent)
    : BaseDialog(title, parent)
{
    content.setStyleSheet(
        "QWidget{background-color: #F5F6FA;border: 0px;border-radius: 6px;font: 16px \"黑体\";"
        "color: rgb(93, 100, 129);}");
    auto *layout = new QVBoxLayout(&content);
    layout->setContentsMargins(10, 10, 10, 20);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(20);
    nameRow->addWidget(new QLabel(QStringLiteral("文件名：")));
    nameEdit.setFixedSize(150, 30);
    nameEdit.setStyleSheet(kEditSheet);
    nameRow->addWidget(&nameEdit);
    hintButton.setIcon(QIcon(":/homePage/photo/homePage/prompt.png"));
    hintButton.setToolTip(forbiddenText());
    hintButton.setFlat(true);
    nameRow->addWidget(&hintButton);
    nameRow->addStretch();
    layout->addLayout(nameRow);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("文件路径：")));
    folderEdit.setFixedSize(150, 30);
    folderEdit.setStyleSheet(kEditSheet);
    folderRow->addWidget(&folderEdit);
    browseButton.setIcon(QIcon(":/homePage/photo/homePage/newFile.png"));
    browseButton.setFlat(true);
    folderRow->addWidget(&browseButton);
    folderRow->addStretch();
    layout->addLayout(folderRow);

    for (QPushButton *b : { &hintButton, &browseButton }) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(&browseButton, &QPushButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(
            nullptr, QStringLiteral("选择文件夹"), QString(), QFileDialog::ShowDirsOnly);
        if (!dir.isEmpty())
            folderEdit.setText(dir);
    });
    connect(&okButton, &QPushButton::clicked, this, &FileNameDialog::accepted);
    connect(&cancelButton, &QPushButton::clicked, this, &QDialog::hide);
    setContentSize(300, 150);
}

QString FileNameDialog::forbiddenText()
{
    QStringList chars;
    for (QChar c : kForbidden)
        chars << QString(c);
    return QStringLiteral("文件名不能包含下列任何字符：") + chars.join(' ');
}

bool FileNameDialog::hasForbiddenCharacter(const QString &name)
{
    for (QChar c : name)
        if (kForbidden.contains(c) || c == QChar(0))
            return true;
    return false;
}
