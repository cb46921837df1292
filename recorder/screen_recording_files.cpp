// The file operations of the recording list: new files, import, rename, delete, open folder.
#include "engine/output_folder.h"
#include "engine/recording_player.h"
#include "recorder/edit_mouse_recording.h"
#include "recorder/recorder_log.h"
#include "recorder/screen_recording.h"
#include "widgets/dialog_placement.h"
#include "widgets/name_folder_dialog.h"

#include "platform/file_replace.h"
#include "platform/shell.h"
#include "widgets/prompt_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The list stores folder + "/" + name in a 200-byte field: a longer path is refused, never cut
// (a cut path names another file).
bool fitsList(const QString &folder, const QString &name)
{
    return recordinglist::fitsField(
               RecordingRow { name, folder }.pathWithoutExtension(), sizeof(RecordingFileEntry::path))
        && recordinglist::fitsField(name, sizeof(RecordingFileEntry::name));
}

const QString kPathTooLong = QStringLiteral("文件路径过长");
const QString kFileExists = QStringLiteral("文件已存在");
const QString kStampFormat = QStringLiteral("yyyy_MM_dd hh-mm-ss");

} // namespace

bool ScreenRecording::fileTaken(const QString &file) const
{
    if (QFileInfo::exists(file))
        return true;
    for (int r = 0; r < table.rowCount(); ++r)
        if (rowFile(r) == file)
            return true;
    return false;
}

QString ScreenRecording::newFileProblem() const
{
    const QString folder = settings->outputDirText();
    const QString problem = outputfolder::problem(folder);
    if (!problem.isEmpty())
        return problem;
    // The name is made of the time: only the folder can make the path too long for the list.
    if (!fitsList(folder, QDateTime::currentDateTime().toString(kStampFormat)))
        return outputfolder::text(outputfolder::Fault::TooLong);
    return QString();
}

bool ScreenRecording::newRecordingFile(const QString &)
{
    const QString problem = makeNewRecordingFile();
    if (!problem.isEmpty())
        showPrompt(problem);
    return problem.isEmpty();
}

QString ScreenRecording::makeNewRecordingFile()
{
    const QString problem = newFileProblem();
    if (!problem.isEmpty())
        return problem;
    const QString folder = settings->outputDirText();
    const QString stamp = QDateTime::currentDateTime().toString(kStampFormat);
    // Two recordings made in the same second never share a file.
    QString name = stamp;
    for (int i = 2; fileTaken(RecordingRow { name, folder }.filePath()); ++i)
        name = QStringLiteral("%1 (%2)").arg(stamp).arg(i);
    if (!fitsList(folder, name))
        return outputfolder::text(outputfolder::Fault::TooLong);
    // The file exists (empty) before the list names it: a row never names a missing file,
    // whether the recording is cancelled, fails or the program is killed before it begins.
    QFile file(RecordingRow { name, folder }.filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcRecorder) << "Could not open file for writing." << file.fileName() << file.errorString();
        return QStringLiteral("文件不可用");
    }
    file.close();
    insertRow(0, name, folder, -2);
    table.setCurrentCell(0, 2);
    m_row = 0;
    playPath = recordPath = m_newFile = RecordingRow { name, folder }.filePath();
    saveFileList();
    showSelectedRow();
    return QString();
}

void ScreenRecording::importFiles()
{
    hideMineMenu();
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("打开文件"), settings->outputDirText(), "All Files (*.tvmr)");
    addImportedFiles(files);
}

void ScreenRecording::addImportedFiles(const QStringList &files)
{
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (!fitsList(info.path(), info.completeBaseName())) {
            showPrompt(kPathTooLong);
            continue;
        }
        addFileRow(file, 1);
    }
}

void ScreenRecording::editFileDialog(int renameRow)
{
    hideMineMenu();
    const bool rename = renameRow >= 0 && renameRow < table.rowCount();
    NameFolderDialog dialog(rename ? QStringLiteral("修改文件") : QStringLiteral("添加文件"));
    if (rename) {
        dialog.nameEdit.setText(rowName(renameRow));
        dialog.folderEdit.setText(rowFolder(renameRow));
    }
    connect(&dialog, &NameFolderDialog::accepted, this, [&] {
        if (onFileDialogOk(dialog, rename ? renameRow : -1))
            dialog.hide();
    });
    desktop::openOver(&dialog, window());
    if (windows)
        windows->append(&dialog);
    dialog.exec();
    if (windows)
        windows->removeAll(&dialog);
    saveFileList();
}

// True when the dialog may close.
bool ScreenRecording::onFileDialogOk(NameFolderDialog &dialog, int renameRow)
{
    const QString name = dialog.name();
    const QString folder = dialog.folder();
    if (NameFolderDialog::hasForbiddenCharacter(name)) {
        showPrompt(NameFolderDialog::forbiddenText());
        return false;
    }
    if (name.isEmpty() || folder.isEmpty())
        return false;
    if (!fitsList(folder, name)) {
        showPrompt(kPathTooLong);
        return false;
    }
    const QString newFile = RecordingRow { name, folder }.filePath();

    if (renameRow >= 0) {
        const QString oldFile = rowFile(renameRow);
        if (QFileInfo(newFile).absoluteFilePath() == QFileInfo(oldFile).absoluteFilePath())
            return true;
        if (!QDir().mkpath(folder)) {
            qCWarning(lcRecorder) << "无法创建文件" << folder;
            showNotice(QStringLiteral("没有权限操作该文件或文件夹"));
            return false;
        }
        // Never onto another file: rename would refuse anyway, and the user must know why.
        if (QFileInfo::exists(newFile)) {
            showPrompt(kFileExists);
            return false;
        }
        if (!platform::moveFile(oldFile, newFile)) {
            // The row keeps naming the file that is still there.
            showNotice(QStringLiteral("该文件不存在或被修改"));
            return true;
        }
        table.item(renameRow, 0)->setText(name);
        table.item(renameRow, 0)->setToolTip(name);
        setRowFolder(renameRow, folder);
        if (renameRow == m_row)
            showSelectedRow();
        return true;
    }

    // "新建文件" never empties a recording that is there already.
    if (QFileInfo::exists(newFile)) {
        showPrompt(kFileExists);
        return false;
    }
    const int row = table.currentRow() >= 0 ? table.currentRow() : 0;
    insertRow(row, name, folder, -2);
    QFile file(newFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        qCWarning(lcRecorder) << "无法打开文件：" << file.errorString();
    return true;
}

void ScreenRecording::onRowAction(int row, int n)
{
    if (row < 0 || row >= table.rowCount())
        return;
    table.setCurrentCell(row, 2);
    m_row = row;
    m_startNum = -1;
    showSelectedRow();
    switch (n) {
    case 1:
        editFileDialog(row);
        saveFileList();
        break;
    case 2: {
        MyPrompt prompt(QStringLiteral("确认删除") + rowName(row) + QStringLiteral("吗"), true);
        QWidget *strip = table.cellWidget(row, 2);
        connect(&prompt, &MyPrompt::OKSignalse, this, [this, strip](int withFile) {
            // The row is found again: nothing else may have moved it, but nothing is assumed.
            onDeleteConfirmed(rowOfStrip(strip), withFile);
        });
        desktop::openOver(&prompt, window());
        if (windows)
            windows->append(&prompt);
        prompt.exec();
        if (windows)
            windows->removeAll(&prompt);
        saveFileList();
        break;
    }
    case 3:
        if (!platform::shell().openPath(QDir::toNativeSeparators(rowFolder(row))))
            qCWarning(lcRecorder) << "cannot open the folder" << rowFolder(row);
        break;
    case 4: openEditor(row); break;
    default: break;
    }
}

void ScreenRecording::onDeleteConfirmed(int row, int n)
{
    if (row < 0 || row >= table.rowCount())
        return;
    if (n == 1) {
        const QString file = rowFile(row);
        if (QFileInfo::exists(file)) {
            if (!QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner))
                qCWarning(lcRecorder) << "权限不足" << file;
            // A file that could not be removed keeps its row, so the user can still reach it.
            if (!QFile::remove(file)) {
                showNotice(QStringLiteral("该文件不存在或被修改"));
                return;
            }
        }
    }
    table.removeRow(row);
    m_row = -1;
    showSelectedRow();
}

void ScreenRecording::openEditor(int row)
{
    if (editorOpen || row < 0 || row >= table.rowCount())
        return;
    // The recording going on would replace what the editor read.
    if (isRecording && sameFile(rowFile(row), capture.isOpen() ? capture.path() : recordPath)) {
        showPrompt(fileBeingEditedText());
        return;
    }
    editorOpen = 1;
    const QString file = QDir::toNativeSeparators(rowFile(row));
    showSelectedRow();
    EditMouseRecording editor(userState, windows, settings, player, file, rowStartNum(row));
    // The row is found through its strip: nothing moves it while the editor runs, but nothing is
    // assumed.
    QWidget *strip = table.cellWidget(row, 2);
    connect(
        &editor, &EditMouseRecording::saveSignalse, this, [this, strip, &editor](const QString &name, int n) {
            onEditorSaved(rowOfStrip(strip), name, n, editor);
        });
    connect(&editor, &EditMouseRecording::run, this, &ScreenRecording::onEditorRun);
    desktop::openOver(&editor, window());
    if (windows)
        windows->append(&editor);
    editor.exec();
    if (windows)
        windows->removeAll(&editor);
    editorOpen = 0;
}

void ScreenRecording::onEditorSaved(int row, const QString &name, int startNum, EditMouseRecording &editor)
{
    if (row < 0 || row >= table.rowCount())
        return;
    table.cellWidget(row, 2)->setProperty("startNum", startNum);
    const QString folder = rowFolder(row);
    const QString oldFile = rowFile(row);
    const QString newFile = RecordingRow { name, folder }.filePath();
    auto keepOldName = [&](const QString &prompt) {
        editor.setFilePath(QDir::toNativeSeparators(oldFile));
        if (!prompt.isEmpty())
            showPrompt(prompt);
    };
    if (name != rowName(row)) {
        if (!fitsList(folder, name))
            keepOldName(kPathTooLong);
        else if (QFileInfo::exists(newFile))
            keepOldName(kFileExists);
        else if (!platform::moveFile(oldFile, newFile))
            keepOldName(QStringLiteral("该文件不存在或被修改"));
        else {
            table.item(row, 0)->setText(name);
            table.item(row, 0)->setToolTip(name);
        }
    }
    if (row == m_row)
        showSelectedRow();
    saveFileList();
}

void ScreenRecording::onEditorRun()
{
    on_run(true);
}
