#pragma once

#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "recorder/recording_capture.h"
#include "recorder/recording_list.h"
#include "widgets/countdown_overlay.h"
#include "widgets/countdown_timer.h"
#include "widgets/text_fit.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <functional>

class MouseWork1;
class OperateWidget;

// The recording page, second tab of the main window: the list of recording files with a loop
// count each, recording into the selected file (or a new one) after a countdown, playing the
// selected file back as often as its count says, and the file operations of the list. The
// list is kept in "/Event2.tvmr" in the application data folder.
class ScreenRecording : public QWidget
{
    Q_OBJECT
public:
    // The usage report of an activity: kind 2 recording, 3 playback.
    using UsageReport = std::function<void(int kind, const QDateTime &start, int userId, int count)>;

    ScreenRecording(
        UserState *userState, WindowList *windows, SetUpRecord *settings, QWidget *parent = nullptr);
    ~ScreenRecording() override;

    // Starts a recording (countdown first) or stops the one that runs.
    void on_start();
    void onCountdownTick();
    // Starts the selected recording, or with fromUser stops the playback that runs.
    void on_run(bool fromUser);
    void onPlaybackEnd(bool ok);
    // Force stop of recording and playback; the caller resets the busy lock and the ball.
    void stopAll();

    QList<RecordingFileEntry> &collectFileList();
    void saveFileList();
    void loadFileList();
    void updateHotKeyTexts();
    QPushButton *setKeyButton() { return &keyButton; }
    void hideMineMenu();
    // Adds a row for a new recording file named by the current time in the output folder and
    // makes it the selected row and the target. False (with a prompt) when the output folder
    // cannot take it (newFileProblem) or the file cannot be made.
    bool newRecordingFile(const QString &unused = QString());
    // Why no new recording file can be made in the output folder, as the user is told; empty
    // when one can.
    QString newFileProblem() const;
    // A file that exists or that a row names.
    bool fileTaken(const QString &file) const;
    // Recordings that never stopped (the program was killed or lost its display) left their
    // partial files: each is kept, under its own name or beside the older recording of that
    // name, and listed.
    void keepUnfinishedRecordings();
    void keepUnfinishedRecordings(const QStringList &folders);
    // Before a recording (mode 0): may ask whether to overwrite, append or make a new file;
    // false when the file cannot be read. Before a playback (mode 1): always true.
    bool checkFile(const QString &path, int mode);

    // Adds rows for files chosen to import.
    void addImportedFiles(const QStringList &files);
    // The file name dialog: renames the row's file, or with row -1 adds a new empty file.
    void editFileDialog(int renameRow = -1);
    void onRowAction(int row, int n);
    // The recording editor of a row, run modally; one at a time.
    void openEditor(int row);
    // An editor of the row saved: its loop count and name come to the row and the file.
    void onEditorSaved(int row, const QString &name, int startNum, class EditMouseRecording &editor);
    void onEditorRun();
    // The recording editors open at the moment (windows from element 2 on).
    QList<class EditMouseRecording *> openEditors() const;
    // An open editor shows that file: its save would write back the events it read, so
    // nothing records into the file while it is open.
    bool editorShows(const QString &file) const;
    // What a recording and an open editor of one file are told.
    static QString fileBeingEditedText() { return QStringLiteral("请先关闭该文件的编辑窗口"); }
    void onDeleteConfirmed(int row, int n);

    // The file of a row: folder + "/" + name + ".tvmr".
    QString rowFile(int row) const;
    QString rowName(int row) const;
    QString rowFolder(int row) const;
    int rowStartNum(int row) const;

    UsageReport usageReport;

    UserState *userState;
    WindowList *windows;
    QDateTime startTime;
    QPushButton recordButton;
    QPushButton runButton;
    CountdownTimer countdownTimer;
    countdown countdownOverlay;
    QPushButton gameModeButton;
    QPushButton gameModeHint;
    QPushButton keyButton;
    ElidingLabel selectedLabel; // elided with "…" when the name is long
    QPushButton saveButton;
    QLabel unsavedDot;
    QLabel loopLabel;
    QSpinBox loopSpin;
    QCheckBox endlessBox;
    QPushButton helpButton;
    QPushButton importButton;
    QPushButton newFileButton;
    QTableWidget table;
    QList<RecordingFileEntry> fileList;
    // False while a list that could not be read is still where the next save would go.
    bool m_listReplaceable = true;
    SetUpRecord *settings;
    int m_startNum = -1;
    QString playPath;
    QString recordPath;
    QPointer<MouseWork1> player;
    bool isRecording = false;
    RecordingCapture capture;
    bool appendMode = false;
    // The empty file made for the recording that is starting (a new row); empty when none.
    QString m_newFile;
    int m_row = -1;

    // Process-wide flags of the recording start.
    static int fileCheckOpen;
    static int recordCancelled;
    static int editorOpen;

private:
    void buildForm();
    void makeConnections();
    void addFileRow(const QString &path, int startNum);
    // Inserts a row at index with the name, folder and a strip (startNum < -1: none stored).
    void insertRow(int index, const QString &name, const QString &folder, int startNum);
    void setRowFolder(int row, const QString &folder);
    int rowOfStrip(QObject *strip) const;
    static bool sameFile(const QString &a, const QString &b);
    void showSelectedRow();
    void onCellClicked(int row, int column);
    void onSelectionCleared();
    void onLoopSettingEdited();
    void saveLoopSetting();
    void importFiles();
    bool onFileDialogOk(class NameFolderDialog &dialog, int renameRow);

    // Recording.
    // newRecordingFile without the prompt: what the user is to be told, empty when made.
    QString makeNewRecordingFile();
    // Adds a row on top for a recording no row names (its row was renamed or deleted while it
    // recorded, or it was left behind); the selection stays on its file. True when added.
    bool listRecording(const QString &file);
    void beginCountdown();
    void stopRecording();
    // Puts what was recorded in place and lists it; what the user is to be told (it could not
    // be saved, or a write failed and only what came before it is kept), empty when nothing.
    QString finishCapture();
    // A recording that cannot begin (no file, no hook) ends before it began: the file it was
    // to go into stays as it was, and a new file made for it goes with its row.
    void abandonRecording(const QString &prompt);
    void dropUnusedNewFile();

    // Playback.
    void createPlayer();
    void retirePlayer();
    void finishPlayback();
    void forceStopRecheck(int round);

    // Windows of the list.
    QWidget *mainWindow() const;
    class sphere *ball() const;
    int currentOperation() const;
    void setCurrentOperation(int value);
    void minimiseWindows();
    void restoreWindows();
    // Runs a modal dialog centred on the page, listed in the window list while it runs.
    void runModal(QDialog &dialog);
    void showPrompt(const QString &text);
    void showNotice(const QString &text);
    QString hotKeyText(int slot) const;
    // The run button's caption, on the page and in every open editor.
    void setRunCaptions(const QString &text);
    void sendUsageReport(int kind, int count);

    // A playback of this page is going on: an end reported by the player after a stop (already
    // on its way when the stop came) is ignored.
    bool m_playbackActive = false;
};
