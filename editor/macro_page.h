#pragma once

#include "engine/action_records.h"
#include "engine/macro_list.h"
#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "widgets/row_strips.h"
#include "widgets/text_fit.h"

#include <QDateTime>
#include <QDialog>
#include <QItemSelection>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>

class EditMacro;
class macroThreadWorks;
class NameFolderDialog;

// The operation strip of a macro row. The strip is the row's identity: it keeps the full path
// of the row's file (a name with dots keeps its file) and the row's open editor, so an editor
// stays bound to its own row when rows are added above it or deleted.
class MacroRowStrip : public OperateWidget
{
    Q_OBJECT
public:
    QString path;
    QPointer<EditMacro> editor;
    // The name the editor had when it last named the file: its saves rename the file only when
    // its name changed since, so a rename through the modify dialog is not undone.
    QString editorName;
    // When the row's macro was made on this page: its editor's saves keep it as the file's
    // creation time until the file holds one.
    QDateTime created;
};

// The macro page, third tab of the main window: the user's macro files in a table, with
// modify, delete, open folder and edit on every row, a button that creates a macro, an import
// button and a button that runs the selected macro (or stops the run it started). The rows are
// kept in the macro list "/Event3.data" of the application data folder.
class macro : public QWidget
{
    Q_OBJECT
public:
    // The usage report of a finished run: kind 4, the start, the user and the number of steps.
    using UsageReport = std::function<void(int kind, const QDateTime &start, int userId, int count)>;

    macro(SetUpRecord *settings, UserState *userState, WindowList *windows, QWidget *parent = nullptr);
    ~macro() override;

    // Adds a row for the file at the top; an empty path adds nothing. The list file is written
    // at the next writing moment (a modify dialog, a delete prompt, an editor's save).
    void addFileRow(const QString &path);
    // Rows for files chosen to import, in the order given (the last one ends on top).
    void addImportedFiles(const QStringList &files);
    // Writes the macro list now; false when it could not be written.
    bool saveMacroList();
    QList<MacroListRow> listRows() const;

    void updateHotKeyTexts();
    QPushButton *hotKeyButton() { return &keyButton; }

    // Hot-key entry points: create (F5), run or stop (F6), and the force stop.
    void triggerCreate();
    void triggerRun();
    void stopRun();

    // The buttons. A new macro is refused with a prompt when the output folder cannot take it.
    void createMacro();
    void importFiles();
    void runSelected();

    // Row operations: 1 modify, 2 delete, 3 open the folder, 4 edit.
    void onRowOperate(int row, int n);
    void openModifyDialog(int row);

    int rowCount() const { return table.rowCount(); }
    QString rowName(int row) const;
    QString rowPath(int row) const;
    QString rowFolder(int row) const;
    MacroRowStrip *rowStrip(int row) const;
    // -1 when the strip is not (or no longer) in the table.
    int rowOfStrip(const QObject *strip) const;
    // The selected row and its file; -1 and empty when none.
    int selectedRow() const;
    QString selectedPath() const;

    // The name of a macro file as its row shows it: the file name without ".tvmc".
    static QString nameOfFile(const QString &path);

    UsageReport usageReport;

    QPushButton createButton;
    QPushButton runButton;
    QPushButton keyButton;
    QPushButton importButton;
    ElidingLabel selectedLabel; // elided with "…" when the name is long
    QTableWidget table;
    // The run started from this page; null when none.
    QPointer<macroThreadWorks> runner;
    // Every editor opened from the page and not yet closed, in the order of opening.
    QList<QPointer<EditMacro>> openEditors;

private:
    void buildForm();
    void makeConnections();
    void setRowFile(int row, const QString &path);
    void select(MacroRowStrip *strip);
    void showSelection();
    void onCellClicked(int row, int column);
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void onDeleteConfirmed(MacroRowStrip *strip, int n);
    // True when the dialog may close.
    bool onModifyAccepted(NameFolderDialog &dialog, MacroRowStrip *strip);
    // Renames the row's file to newPath (prompts and false when refused or failed); a row
    // whose file does not exist yet (a new macro never saved) only takes the new path.
    bool moveRowFile(MacroRowStrip *strip, const QString &newPath);
    QString newMacroPath() const;

    // Run control.
    void startRun(const QString &path, const QString &name);
    void onRunFinished(macroThreadWorks *finished);
    void stopOtherRun(QDialog *warning);
    void showRunWarning(const QString &name);
    // With several editors open and nothing running: asks before the last one runs.
    void askBeforeEditorRun(EditMacro *last);
    // The open editors, in the order of opening.
    QList<EditMacro *> openEditorList() const;
    void setRunCaption(bool running);

    // Editors.
    void editRow(MacroRowStrip *strip);
    void onEditorSaved(MacroRowStrip *strip, const QString &name);
    void onEditorClosed(MacroRowStrip *strip, EditMacro *editor);
    // Points the editor of a row at the row's file after the file was renamed or moved.
    void retargetEditor(MacroRowStrip *strip, const QString &path, const QString &name);

    // Windows of the list and prompts.
    class sphere *ball() const;
    void setBallIdle();
    void hideMineMenu();
    // Runs a modal dialog centred on the page, listed in the window list while it runs.
    void runModal(QDialog &dialog);
    void showPrompt(const QString &text);
    // A "提示" box with one centred line that either button, or timeoutMs, closes.
    void showNotice(const QString &text, int timeoutMs = 0, QPointer<QDialog> *slot = nullptr);
    QString hotKeyText(int slot) const;

    SetUpRecord *m_settings;
    UserState *m_userState;
    WindowList *m_windows;
    QPointer<MacroRowStrip> m_selected;
    QDateTime m_startTime;
    int m_runStepCount = 0;
    // False while createMacro runs.
    bool m_creationAllowed = true;
    // The open prompts that a new one of the same kind replaces.
    QPointer<QDialog> m_noSelectionPrompt;
    QPointer<QDialog> m_editorsPrompt;
};
