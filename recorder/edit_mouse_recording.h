#pragma once

#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "recorder/loop_count_spin.h"
#include "recorder/recording_edits.h"
#include "widgets/draggable_dialog.h"

#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <memory>

class MouseWork1;
class EditorAccountArea;
class MyTableWidgetItem;
class QCheckBox;
struct MouseSetData;

// The modal editor of one recording file, opened from the recording page: the events as table
// rows (a wait row above an event with a long delay), built a page of 100 events at a time as
// the table is scrolled to its end; search by action name; edit, delete (with undo and redo)
// and rename; save back in the recorder's line format; run through the page.
class EditMouseRecording : public DraggableDialog
{
    Q_OBJECT
public:
    static constexpr int kPageEvents = 100;

    EditMouseRecording(UserState *userState, WindowList *windowList, SetUpRecord *settings,
        MouseWork1 *player, const QString &path, int startNum, QWidget *parent = nullptr);
    ~EditMouseRecording() override;

    // Asked by the page before a run: 0 (nothing to save) or 2 (saved) let the run go on,
    // 1 ("取消") and -1 (prompt closed) stop it.
    int askSaveBeforeRun();
    void setRunCaption(const QString &text);
    // The file the editor stands for; the page calls it after it renamed the file (or kept
    // the old name) on a save.
    void setFilePath(const QString &path);
    // Anything changed since the last save (deletions, edits, name, loop count).
    bool isModified() const;

    // Loading and paging.
    void loadPage();
    void searchActions();
    void applyFilter(int code);
    // Writes the file; false (with a prompt) when it cannot, and then nothing else changes.
    bool save();
    void updateCountLabel();

    // Row editing.
    void onRowAction(QWidget *strip, int n);
    void onWaitEdited(QWidget *strip, int time);
    void onEventEdited(QWidget *strip, const MouseSetData &data);
    void applyRowToEvent(int row);
    void deleteRowConfirmed(QWidget *strip);
    void toggleBatchMode();
    void deleteCheckedRows();
    void clearRows();
    void undo();
    void redo();
    void renameRecording();
    bool applyRename(const QString &name);
    void onCellClicked(int row, int column);
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    // Takes the pending deletions off the undo stack and out of the events.
    void applyDeletions();

    bool inBatchMode() const { return table.columnCount() == 6; }
    int columnOffset() const { return inBatchMode() ? 1 : 0; }
    int rowOf(const QWidget *strip) const;
    // The row's strip and check box, made if the row has not been in view yet.
    QWidget *stripAt(int row);
    QCheckBox *checkBoxAt(int row);
    QString actionAt(int row) const;
    int listIndexAt(int row) const;
    QString cellText(int row, int column) const; // column in the normal layout
    // Makes the widgets of the rows in view (and a few around them).
    void materialiseVisible();

    UserState *userState;
    WindowList *windowList;
    SetUpRecord *settings;
    QString path;
    QList<MouseEventRecord> events; // empty while the file could not be read
    bool loaded = false;
    QList<int> filter;
    bool filterActive = false;
    bool waitFilter = false;
    int cursor = 0;
    int startNum; // -1 endless, else 1 ... 999999
    QList<int> lastSearch;
    static int lastRunAnswer;

    QList<QPushButton *> titleButtons; // avatar, log-in, account menu, minimise, maximise, close
    QLabel userNameLabel;
    QWidget *backPanel = nullptr;
    QWidget *frontPanel = nullptr;
    QLabel nameLabel;
    QPushButton renameButton;
    QPushButton saveButton;
    LoopCountSpin loopSpin;
    QPushButton undoButton;
    QPushButton redoButton;
    QPushButton runButton;
    QPointer<MouseWork1> player;
    QLabel countLabel;
    QPushButton searchButton;
    QLineEdit searchEdit;
    QPushButton batchButton;
    QPushButton clearButton;
    QPushButton cancelButton;
    QPushButton deleteButton;
    QTableWidget table;
    QList<RemovalBatch> undoStack;
    QList<RemovalBatch> redoStack;
    bool skipDeselect = false;

signals:
    void saveSignalse(QString name, int startNum);
    void run();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void reject() override;

private:
    struct RowContent;
    void buildForm();
    void applyStyles();
    void setConnect();
    void hideAccountMenu();
    QString runKeyText() const;

    enum class Rows { Both, EventOnly, WaitOnly };
    // The rows of the events (index, which of its rows) at the table's end, built at once: a
    // table grown row by row lays out every row widget again at each row.
    void appendEventRows(const QVector<QPair<int, Rows>> &page);
    void insertRow(int at, const RowContent &content, int listIndex);
    void fillRow(int at, const RowContent &content, int listIndex);
    QTableWidgetItem *numberItem(int row) const;
    void setListIndexAt(int row, int index);
    void materialise(int row);
    QCheckBox *tickBox(int row) const; // without making the row's widgets
    void setNumber(int row, int number);
    void renumber(int from = 0);
    void removeRowRecorded(int row, RemovalBatch &batch);
    void restoreBatch(const RemovalBatch &batch);
    void pushBatch(const RemovalBatch &batch);
    void refreshUndoButtons();
    void toggleChecked(int row);
    // Runs a row dialog or prompt where the editor puts them, listed in the window list.
    void runRowDialog(QDialog &dialog);
    bool mayClose();

    int m_tickedBySelection = -1; // the row the last selection change ticked in batch mode
    QPointer<EditorAccountArea> m_account;
    bool m_edited = false; // an edit or a rename since the last save
    QString m_savedName;
};
