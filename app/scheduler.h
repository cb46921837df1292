#pragma once

#include "app/task_dialog.h"
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "engine/shell_state.h"
#include "widgets/draggable_dialog.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdint>
#include <functional>

class MouseWork1;

// The scheduler "定时任务": the task list as a table, each task with a timer of its own, and
// the playback of the tasks whose time has come, one after the other, under the busy lock 12.
// It works whether or not its window is shown. It changes the main window's task list in
// memory; the main window saves it with the state file.
class RegularTime : public DraggableDialog
{
    Q_OBJECT
public:
    static constexpr std::int8_t kNoTask = -1;
    // Column 3 of a row.
    static const QString kWaiting; // "等待": armed, or a daily task between runs
    static const QString kInvalid; // "无效": a once task whose start had passed; it never runs
    static const QString kRunning; // "执行中"
    static const QString kQueued; // "等待执行": due, behind another task
    static const QString kDone; // "已执行": a once task that has run
    enum Column { NameColumn, PathColumn, StartColumn, StatusColumn, RepeatColumn, ActionColumn };

    RegularTime(UserState *userState, SetUpRecord *settings, WindowList *windows,
        QList<RecordingFileEntry> *tasks, QWidget *parent = nullptr);
    ~RegularTime() override;

    // Ends the current scheduled run (its playback ended, or the playback key was pressed
    // while the lock says 12). The next queued task starts once the player's thread is over.
    void finishRun();

    // "创建任务": the task dialog for a new task.
    void onCreateClicked();
    // "确定" of the task dialog: adds the task, or replaces the edited one.
    void createTask();
    // A row's strip: 1 edit, 2 remove (after asking).
    void onRowAction(int n, QWidget *holder);

    // The status text of a table row.
    QString statusOf(int row) const;
    // The row of a task id, -1 when none.
    int rowOfId(int id) const;
    std::int8_t runningId() const { return m_runningId; }
    QList<std::int8_t> runQueue() const { return m_runQueue; }

    QPushButton closeButton;
    QPushButton createButton;
    QTableWidget taskTable;
    QWidget emptyPanel;
    Create create;
    // The question before a row is removed; tests answer it. Default: MyPrompt.
    std::function<bool(const QString &text)> confirmRemoval;

signals:
    // Asks the main window to stop the activity that holds the busy lock (9, 10 or 11) before a
    // scheduled run takes it; emitted synchronously.
    void stopWork(int n);
    // A task was added, changed or removed: the main window saves the list at once, so that a
    // program ended without closing (a logout, a kill) keeps it.
    void tasksChanged();

private:
    void buildForm();
    void connectCreate();
    // Adds the row of a task (row -1) or puts it in place of that row, and arms its timer.
    void addTaskRow(const RecordingFileEntry &task, int row);
    void onTaskTimer(QLabel *status, std::int8_t id);
    void runNextTask();
    // Starts the next queued task once the player's thread has ended.
    void startNextWhenPlayerIsFree();
    void markFinished();
    // Takes a task out of the list, its row, and the queue.
    void removeTask(int row);
    QLabel *statusLabel(int row) const;
    int idOfRow(int row) const;
    const RecordingFileEntry *findTask(int id) const;
    void createPlayer();
    void setBusy(int operation);
    void hideMineMenu();
    void showRunOnBall(const QString &file);

    UserState *m_userState;
    SetUpRecord *m_settings;
    WindowList *m_windows;
    QList<RecordingFileEntry> *m_tasks;
    QList<std::int8_t> m_runQueue;
    QTimer m_runTimer;
    QPointer<MouseWork1> m_player;
    std::int8_t m_runningId = kNoTask;
    // The status of the row that runs: the row, not the id, since a removed task's id may be
    // handed to a new task while its playback still runs.
    QPointer<QLabel> m_runningStatus;
    int m_playerWaitRounds = 0;
};
