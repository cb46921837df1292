// The file operations of the macro page: a new macro, import, and the modify dialog that
// renames a macro file or moves it to another folder. Nothing of another file is ever renamed,
// overwritten or deleted: a rename onto an existing file is refused, and a row changes only
// after its file operation succeeded.
#include "editor/macro_page.h"

#include "editor/edit_macro.h"
#include "editor/macro_page_log.h"
#include "engine/clock.h"
#include "engine/output_folder.h"
#include "platform/file_replace.h"
#include "widgets/name_folder_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString kFileExists = QStringLiteral("文件已存在");

QString macroFilePath(const QString &folder, const QString &name)
{
    return folder + QStringLiteral("/%1.tvmc").arg(name);
}

bool sameFile(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

QString macro::newMacroPath() const
{
    const QString folder = m_settings ? m_settings->outputDirText() : QString();
    const QString stamp = engine::clock().now().toString(QStringLiteral("鼠标宏yyyy_MM_dd hh-mm-ss"));
    // Two macros created in the same second never share a file.
    auto taken = [&](const QString &path) {
        if (QFileInfo::exists(path))
            return true;
        for (int r = 0; r < table.rowCount(); ++r)
            if (sameFile(rowPath(r), path))
                return true;
        return false;
    };
    QString path = macroFilePath(folder, stamp);
    for (int i = 2; taken(path); ++i)
        path = macroFilePath(folder, QStringLiteral("%1 (%2)").arg(stamp).arg(i));
    return path;
}

void macro::createMacro()
{
    hideMineMenu();
    if (!m_creationAllowed)
        return;
    m_creationAllowed = false;
    // A path built from a folder that is not there would put the macro anywhere, "/" included.
    const QString problem = outputfolder::problem(m_settings ? m_settings->outputDirText() : QString());
    if (!problem.isEmpty()) {
        showPrompt(problem);
        m_creationAllowed = true;
        return;
    }
    addFileRow(newMacroPath());
    // The editor opens on the new row; the file is created by its first save.
    if (MacroRowStrip *strip = rowStrip(0)) {
        strip->created = engine::clock().now();
        emit strip->childe(4);
    }
    m_creationAllowed = true;
}

void macro::importFiles()
{
    hideMineMenu();
    const QString folder = m_settings ? m_settings->outputDirText() : QString();
    addImportedFiles(QFileDialog::getOpenFileNames(
        this, QStringLiteral("打开文件"), folder, QStringLiteral("All Files (*.tvmc)")));
}

void macro::openModifyDialog(int row)
{
    const QPointer<MacroRowStrip> strip(rowStrip(row));
    if (!strip)
        return;
    NameFolderDialog dialog(QStringLiteral("修改文件"));
    dialog.nameEdit.setText(rowName(row));
    dialog.folderEdit.setText(rowFolder(row));
    connect(&dialog, &NameFolderDialog::accepted, this, [&] {
        if (!strip || onModifyAccepted(dialog, strip))
            dialog.hide();
    });
    runModal(dialog);
    saveMacroList();
}

bool macro::onModifyAccepted(NameFolderDialog &dialog, MacroRowStrip *strip)
{
    const QString name = dialog.name();
    const QString folder = dialog.folder();
    if (NameFolderDialog::hasForbiddenCharacter(name)) {
        showPrompt(NameFolderDialog::forbiddenText());
        return false;
    }
    if (name.isEmpty() || folder.isEmpty())
        return false;
    const QString newPath = macroFilePath(folder, name);
    if (sameFile(newPath, strip->path))
        return true;
    if (!QDir().mkpath(folder)) {
        qCWarning(lcMacroPage) << "无法创建文件" << folder;
        showNotice(QStringLiteral("没有权限操作该文件或文件夹"));
        return false;
    }
    // Refused onto an existing file: the user may pick another name while the dialog is open.
    if (QFileInfo::exists(newPath)) {
        showPrompt(kFileExists);
        return false;
    }
    moveRowFile(strip, newPath);
    return true;
}

bool macro::moveRowFile(MacroRowStrip *strip, const QString &newPath)
{
    const QString oldPath = strip->path;
    if (sameFile(oldPath, newPath))
        return true;
    if (QFileInfo::exists(newPath)) {
        showPrompt(kFileExists);
        return false;
    }
    QString why;
    if (QFileInfo::exists(oldPath) && !platform::moveFile(oldPath, newPath, &why)) {
        qCWarning(lcMacroPage) << "cannot rename" << oldPath << "to" << newPath << why;
        showNotice(QStringLiteral("该文件不存在或被修改"));
        return false;
    }
    const int row = rowOfStrip(strip);
    if (row >= 0) {
        setRowFile(row, newPath);
        retargetEditor(strip, newPath, rowName(row));
    }
    showSelection();
    return true;
}

void macro::onEditorSaved(MacroRowStrip *strip, const QString &name)
{
    // The row was deleted while its editor stayed open: nothing of the table is touched.
    if (rowOfStrip(strip) < 0)
        return;
    // Only a new name given in the editor renames the file, so the editor's next save does not
    // undo a rename made through the modify dialog.
    const bool renamed = name != strip->editorName;
    if (renamed && NameFolderDialog::hasForbiddenCharacter(name))
        showPrompt(NameFolderDialog::forbiddenText());
    else if (renamed && !name.isEmpty()
        && moveRowFile(strip, macroFilePath(QFileInfo(strip->path).path(), name)))
        strip->editorName = name;
    select(strip);
    saveMacroList();
}
