/*
 * Builds the step dialog that opens a file or folder: an editable path field, a chooser button
 * that fills it, and a delay block, all bound to FileData. validate refuses an empty path.
 */
#include "dialogs/system_dialogs.h"

#include <QFileDialog>
#include <QPushButton>

macroDialog_file::macroDialog_file(QWidget *parent)
    : ActionDialog(ActionKind::file, QStringLiteral("打开文件"), parent)
{
    addHeader(QStringLiteral("自动打开一个文件夹/文件"));
    // The field is editable, so a path can be typed as well as chosen.
    pathEdit = new QLineEdit(&content);
    pathEdit->setFixedSize(300, 30);
    pathEdit->setPlaceholderText(QStringLiteral("请选择需要打开的文件"));
    pathEdit->setStyleSheet(QStringLiteral("border: 1px solid #eeeeee;background-color: #ffffff;"));
    chooseButton = makeIconButton(QStringLiteral(":/operate/photo/operate/file.png"));
    addRow({ makeLabel(QStringLiteral("选择需要打开的文件")), pathEdit, chooseButton });
    delay = addDelayBlock();
    lastDelayPairs = { delay };

    bind<FileData>()
        .text(pathEdit, &FileData::path)
        .delay(delay, &FileData::delayUnit, &FileData::delayValue);
    finishConstruction(594, 203);
}

QString macroDialog_file::validate()
{
    // Only emptiness is checked; a typed path that does not exist is accepted.
    return pathEdit->text().isEmpty() ? QStringLiteral("请选择你想要打开的文件") : QString();
}

void macroDialog_file::connectOwnSignals()
{
    connect(chooseButton, &QPushButton::clicked, this, &macroDialog_file::chooseFile);
}

void macroDialog_file::chooseFile()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开文件"), QString(), QStringLiteral("All Files (*)"));
    // Cancelling the chooser returns an empty string, which leaves the current path unchanged.
    if (!chosen.isEmpty())
        pathEdit->setText(chosen);
}
