/*
 * Implements the file choice shared by the playback and insert-macro steps. restoreLists fills the
 * combo from the known files and keeps knownFiles aligned with its items. Activating an entry or
 * choosing a file through the dialog sets chosenPath, which validate requires and the bound record
 * saves.
 */
#include "dialogs/flow_dialogs.h"

#include "engine/macro_list.h"
#include "engine/setup_record.h"

#include <QFileDialog>
#include <QFileInfo>

FileStepDialog::FileStepDialog(ActionKind kind, const QString &title, const Texts &texts, QWidget *parent)
    : ActionDialog(kind, title, parent)
    , m_texts(texts)
{
}

QString FileStepDialog::validate()
{
    return chosenPath.isEmpty() ? QString::fromUtf8(m_texts.missingMessage) : QString();
}

void FileStepDialog::restoreLists()
{
    // listMode, set by the subclass, selects which files are listed.
    knownFiles = MyDefine::listKnownFiles(m_texts.listMode);
    for (const QString &path : knownFiles) {
        fileCombo->addItem(QFileInfo(path).baseName());
        fileCombo->setItemData(fileCombo->count() - 1, path, Qt::ToolTipRole);
    }
    if (!knownFiles.isEmpty())
        chosenPath = knownFiles.first();
}

void FileStepDialog::connectOwnSignals()
{
    connect(chooseButton, &QPushButton::clicked, this, &FileStepDialog::chooseFile);
    connect(fileCombo, QOverload<int>::of(&QComboBox::activated), this, &FileStepDialog::onFileActivated);
}

void FileStepDialog::onFileActivated(int index)
{
    // The bounds check ignores -1 and any index past the end of knownFiles.
    if (index >= 0 && index < knownFiles.size())
        chosenPath = knownFiles.at(index);
}

void FileStepDialog::chooseFile()
{
    // Settings are read on each click, so the chooser opens in the current output directory.
    SetUpRecord settings;
    MyDefine::readSettings(&settings);
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开文件"), settings.outputDirText(), QString::fromLatin1(m_texts.filter));
    if (chosen.isEmpty())
        return;
    // knownFiles gets the stored form while the combo shows the full chosen path, so a subclass's
    // storedForm changes only what is saved.
    chosenPath = storedForm(chosen);
    knownFiles << chosenPath;
    fileCombo->addItem(chosen);
    fileCombo->setItemData(fileCombo->count() - 1, chosen, Qt::ToolTipRole);
    // Setting the index in code emits no activated signal; chosenPath is already set above.
    fileCombo->setCurrentIndex(fileCombo->count() - 1);
}
