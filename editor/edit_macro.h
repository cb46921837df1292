#pragma once

#include "editor/step_list_area.h"
#include "editor/undo_record.h"
#include "engine/macro_edit_info.h"
#include "engine/macro_file.h"
#include "widgets/window_drag.h"

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

class EditorAccountArea;
class MacroItem;
class MacroTitleItem;
class macroThreadWorks;
class sphere;

// The window in which the user edits one macro file: the catalogue of the 22 step kinds on
// the left, the numbered step list on the right, undo and redo, batch deletion, clearing and
// searching, Save and Run. The file is read when the window is built and written only by Save
// and Run, through the engine's macro-file reader and writer.
//
// A run started here works on a copy of the steps taken at its start, so the user may keep
// editing, and closing the window during a run stops it.
class EditMacro : public QDialog
{
    Q_OBJECT
public:
    explicit EditMacro(MacroEditInfo info, QWidget *parent = nullptr);
    ~EditMacro() override;

    // "运行录制文件(" + run hot key + ")", 243 x 42 with a modifier, else 203 x 42.
    void updateRunButtonText();
    // What the macro page's run hot key does on this editor: presses Run.
    void clickRun();
    // The file Save and Run write to; the macro page sets it after it renamed the file.
    QString filePath() const { return info.path; }
    void setFilePath(const QString &path) { info.path = path; }
    void setMacroName(const QString &name);
    QString macroName() const { return info.name; }
    // A run started here has not ended yet.
    bool isRunning() const;
    // Writes the steps to the file and emits saveSignalse; false (the file left as it was)
    // when it cannot be written.
    bool saveFile();

    // Step list editing.
    void insertNode(const MacroDialogNode &node, bool withUndo);
    void addNode(const MacroDialogNode &node);
    void onAddStep(const MacroDialogNode &node);
    void onRemoveStep(int n);
    void onStepEdited(int n, const MacroDialogNode &old);
    void onRowsSwapped(int n1, int n2);
    void undo();
    void redo();
    void confirmClearAll();
    void clearAll();
    void toggleBatchEdit();
    void deleteCheckedSteps();
    void filterSteps();
    // Every character of the query occurs in the title (case-sensitive); an empty query
    // matches every title.
    static bool matchesSearch(const QString &query, const QString &title);

    // Catalogue.
    void filterCatalogue();
    void openActionDialog(int i);

    // Run control.
    void onRun();
    void stopOtherAndRerun();
    void rerunRun();
    // Shortens the wait before the first step (1000 ms) for tests.
    void setFirstStepDelay(int ms) { m_firstStepDelayMs = ms; }

    const StepList &steps() const { return m_steps; }
    const QList<UndoRecord> &undoStack() const { return m_undo; }
    const QList<UndoRecord> &redoStack() const { return m_redo; }
    macroThreadWorks *runner() const;

    // The process-wide flags of all editors.
    static bool s_maximised;
    static bool s_batchEdit;

    QList<QPushButton *> titleButtons; // avatar, log-in, account menu, minimise, maximise, close
    QLabel userNameLabel;
    QWidget *contentPanel = nullptr;
    QLabel nameLabel;
    QPushButton renameButton;
    QPushButton saveButton;
    QPushButton redoButton;
    QPushButton undoButton;
    QPushButton runButton;
    QPushButton stepSearchButton;
    QLineEdit stepSearchEdit;
    QPushButton batchEditButton;
    QSpinBox addToRowBox;
    QPushButton clearButton;
    QPushButton cancelButton;
    QPushButton deleteButton;
    MyScrollArea stepList;
    QScrollArea catalogueArea;
    QPushButton catalogueSearchButton;
    QLineEdit catalogueSearchEdit;
    QList<MacroTitleItem *> categoryHeaders;
    QList<MacroItem *> catalogueEntries;

signals:
    void saveSignalse(const QString &name);
    void closeSignalse();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildForm();
    QWidget *buildTitleBar();
    QWidget *buildNameBar();
    QWidget *buildToolBar();
    QWidget *buildStepPanel();
    void buildCataloguePanel();
    // The rounded search field "gg" with its button and edit.
    static QWidget *buildSearchBox(QPushButton &button, QLineEdit &edit, QSize size);
    void connectSignals();
    void connectCatalogue();
    void createNodeList();
    void onClose();
    void toggleMaximized();
    void renameMacro();

    // Editing helpers: the list and the rows change together.
    void removeAt(int position);
    void pushUndo(UndoRecord entry);
    void afterStructuralChange();
    void insertAtRow(const MacroDialogNode &node, int row);
    void applyEntry(UndoRecord &e, bool forward);
    void applyEditEntry(UndoRecord &entry);
    void removeBatch(const UndoRecord &entry);
    void restoreBatch(const UndoRecord &entry);
    void updateUndoButtons();

    // Run control.
    void startRun();
    void stopRun();
    void onRunFinished(macroThreadWorks *runner, int n);
    void onRunStopped(macroThreadWorks *runner);
    void showBusyPrompt(const QString &otherName);
    QString runKeyText() const;
    void setRunCaption(bool running);
    sphere *ball() const;
    void setBallIdle();
    void sendUsageReport(int count);
    // Runs a dialog modally, listed in the window list while it runs.
    void runListed(QDialog &dialog);
    void showPrompt(const QString &text);

    WindowDrag m_drag;
    MacroEditInfo info;
    QPointer<EditorAccountArea> m_account;
    QPointer<macroThreadWorks> m_runner;
    int m_runStepCount = 0;
    // Set by the busy warning's "确定" until its retry runs or the run starts by itself.
    bool m_rerunPending = false;
    StepList m_steps;
    QList<UndoRecord> m_undo;
    QList<UndoRecord> m_redo;
    int m_firstStepDelayMs = 1000;
};

// When a run from an editor started; one run exists at a time, so one value serves them all.
QDateTime editorRunStartTime();
