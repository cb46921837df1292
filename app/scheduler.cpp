/*
 * Keeps the scheduled tasks: each row of the table is one stored task, which plays a recording
 * once at its start or every day at that time. A row whose task is still due carries a TaskTimer
 * as a child of its status label; when the timer fires, the task's id joins m_runQueue.
 * runNextTask, started through the single-shot m_runTimer, takes the front id and plays its
 * recording on the MouseWork1 thread under the busy lock OperationScheduled. The player's
 * threadEnd, or a call to finishRun from outside, frees the lock, sets the row's status and starts
 * the next queued task. Each change to the task list shared with the main window emits
 * tasksChanged so that it is saved.
 */
#include "app/scheduler.h"

#include "app/app_log.h"
#include "app/task_schedule.h"
#include "engine/clock.h"
#include "engine/recording_player.h"
#include "widgets/dialog_frame.h"
#include "widgets/dialog_placement.h"
#include "widgets/prompt_dialog.h"
#include "widgets/row_strips.h"
#include "widgets/status_ball.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <climits>

// The status column's texts: markFinished shows kDone after a one-time task and kWaiting after a
// daily one, and kInvalid marks a one-time start that had already passed when the row was added.
const QString RegularTime::kWaiting = QStringLiteral("等待");
const QString RegularTime::kInvalid = QStringLiteral("无效");
const QString RegularTime::kRunning = QStringLiteral("执行中");
const QString RegularTime::kQueued = QStringLiteral("等待执行");
const QString RegularTime::kDone = QStringLiteral("已执行");

namespace {

// The player stops within 200 ms; one whose thread has not ended after this is left to end
// alone and a new one plays the next task.
constexpr int kPlayerPollMs = 10;
// 100 rounds of 10 ms give the old thread about 1000 ms, five times the 200 ms stop, before
// startNextWhenPlayerIsFree gives up on it.
constexpr int kPlayerWaitRounds = 100;
// Ids are compared as signed bytes: 0 to 127 are the ones that differ.
constexpr int kIdCount = 128;

const char *const kTableSheet
    = "QTableWidget{background-color: #ffffff;border: 1px solid #eeeeee;border-radius: 6px;"
      "font: 14px \"黑体\";color: rgb(93, 100, 129);}"
      "QTableWidget::item{border-bottom: 1px solid #eeeeee;}"
      "QHeaderView::section{background-color: #F9F9F9;border: 0px;height: 40px;font: 14px \"黑体\";"
      "color: rgb(93, 100, 129);}"
      "QScrollBar:vertical{width: 16px;background: #ffffff;}";
const char *const kStatusSheet = "QLabel{color: #3670F7;font: 14px \"黑体\";background: transparent;}";

// The item is new and unowned; setItem hands it to the table.
QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The key text of hot-key slot 2, read from its fixed-size field, for the ball's "运行中(…)" caption.
QString keyText(const SetUpRecord &settings, int slot)
{
    const HotKeyData &k = settings.hotKeys[slot];
    return MyDefine::fieldText(k.keyText, sizeof k.keyText);
}

} // namespace

// The player comes first so that its threadEnd is connected before any run; the loop then rebuilds
// one row per stored task, walking a copy of the list.
RegularTime::RegularTime(UserState *userState, SetUpRecord *settings, WindowList *windows,
    QList<RecordingFileEntry> *tasks, QWidget *parent)
    : DraggableDialog(parent)
    , m_userState(userState)
    , m_settings(settings)
    , m_windows(windows)
    , m_tasks(tasks)
{
    createPlayer();
    buildForm();
    connect(&createButton, &QPushButton::clicked, this, &RegularTime::onCreateClicked);
    // The task dialog has no parent of its own.
    desktop::openOver(&create, this);
    // Single-shot: each start of a run or each poll of a busy player restarts the timer itself.
    m_runTimer.setSingleShot(true);
    connect(&m_runTimer, &QTimer::timeout, this, &RegularTime::runNextTask);
    connectCreate();
    for (const RecordingFileEntry &task : QList<RecordingFileEntry>(*m_tasks))
        addTaskRow(task, -1);
}

// m_player is a guarded pointer: when the player was already freed, data() is null and the delete
// does nothing.
RegularTime::~RegularTime()
{
    delete m_player.data();
}

void RegularTime::createPlayer()
{
    // The player gets no file here; runNextTask sets one before each start.
    m_player = new MouseWork1(m_settings, QString());
    // An end reported by a playback that was stopped meanwhile, or that arrives when the next
    // playback already runs, is not the end of the current run.
    connect(m_player.data(), &MouseWork1::threadEnd, this, [this] {
        if (m_player && !m_player->isPlaying())
            finishRun();
    });
}

void RegularTime::buildForm()
{
    QVBoxLayout *layout = buildSchedulerFrame(
        this, QSize(860, 499), QSize(840, 479), QStringLiteral("定时任务"), &closeButton);

    auto *body = new QWidget;
    body->setFixedSize(840, 432);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 10, 20, 20);
    bodyLayout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(40, 0, 40, 0);
    header->setSpacing(10);
    auto *heading = new QLabel(QStringLiteral("任务列表"));
    heading->setStyleSheet(QStringLiteral("QLabel{font: 18px \"黑体\";color: #353D61;}"));
    header->addWidget(heading);
    header->addStretch();
    createButton.setText(QStringLiteral("创建任务"));
    createButton.setFixedSize(92, 32);
    createButton.setStyleSheet(QStringLiteral("QPushButton{border-radius: 16px;font: 14px \"黑体\";"
                                              "color: #ffffff;background-color: #3670F7;border: 0px;}"));
    header->addWidget(&createButton);
    bodyLayout->addLayout(header);

    taskTable.setObjectName(QStringLiteral("tablewidget"));
    taskTable.setColumnCount(6);
    taskTable.setHorizontalHeaderLabels(
        { QStringLiteral("任务名称"), QStringLiteral("定时运行文件"), QStringLiteral("开始时间"),
            QStringLiteral("状态"), QStringLiteral("触发时间"), QStringLiteral("操作") });
    taskTable.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The whole start, date and time, is what the user checks.
    taskTable.horizontalHeader()->setSectionResizeMode(StartColumn, QHeaderView::ResizeToContents);
    taskTable.verticalHeader()->hide();
    taskTable.setSelectionMode(QAbstractItemView::NoSelection);
    taskTable.setEditTriggers(QAbstractItemView::NoEditTriggers);
    taskTable.setSelectionBehavior(QAbstractItemView::SelectRows);
    taskTable.setFocusPolicy(Qt::NoFocus);
    taskTable.setShowGrid(false);
    taskTable.setStyleSheet(QLatin1String(kTableSheet));
    taskTable.setFixedWidth(800);
    // What the table gets of the 432 px body: 432 − 10 top margin − 20 bottom margin − 32 button −
    // 10 spacing = 360.
    taskTable.setFixedHeight(432 - 10 - 20 - 32 - 10);
    bodyLayout->addWidget(&taskTable);
    layout->addWidget(body);

    // Laid over the table's place until a row exists; addTaskRow hides it.
    emptyPanel.setParent(this);
    emptyPanel.setGeometry(270, 129, 300, 200);
    emptyPanel.setAttribute(Qt::WA_TranslucentBackground);
    auto *emptyLayout = new QVBoxLayout(&emptyPanel);
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/title/photo/title/window.png")));
    picture->setAlignment(Qt::AlignCenter);
    auto *emptyText = new QLabel(QStringLiteral("当前没有鼠标录制文件，请先录制一个吧"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(QStringLiteral("QLabel{font: 14px \"黑体\";color: rgb(93, 100, 129);}"));
    emptyLayout->addWidget(picture);
    emptyLayout->addWidget(emptyText);
    emptyPanel.raise();
}

void RegularTime::connectCreate()
{
    // OK in the task dialog makes or replaces a task through createTask; picking a recording in
    // its box goes to the dialog's own selectRecording.
    connect(&create.okButton, &QPushButton::clicked, this, &RegularTime::createTask);
    connect(&create.recordingBox, qOverload<int>(&QComboBox::activated), &create, &Create::selectRecording);
}

// The task dialog is listed in the window list while it runs modally; its start is preset to the
// clock's now, and its "ST" property, 0 here, makes createTask append a new row.
void RegularTime::onCreateClicked()
{
    hideMineMenu();
    m_windows->append(&create);
    create.startEdit.setDateTime(engine::clock().now());
    create.exec();
    m_windows->removeAll(&create);
}

void RegularTime::createTask()
{
    RecordingFileEntry task;
    int id = 0;
    // The lowest id from 0 to 127 not held by a stored task: with ids 0, 1 and 3 in use, id is 2.
    // An edited task's old entry is still in the list here, so the edit gets a different id.
    while (id < kIdCount && findTask(id))
        ++id;
    const QString name = create.nameLabel.text();
    const QString path = create.recordingBox.count() ? create.recordingBox.currentText() : QString();
    // "ST" is the edited row plus one, or 0 for a new task: 0 gives row −1, which addTaskRow
    // appends; 3 gives row 2, which it replaces.
    const int row = create.property("ST").toInt() - 1;
    // The dialog closes before the checks; an empty name or an empty recording box adds nothing.
    create.hide();
    if (name.isEmpty() || path.isEmpty())
        return;
    if (id == kIdCount) {
        qCWarning(lcApp) << "定时任务: all" << kIdCount << "task ids are in use; no task added";
        return;
    }
    // The recording page keeps no path longer than the field; a cut path would name another file.
    if (!MyDefine::setFieldText(task.path, sizeof task.path, path)) {
        qCWarning(lcApp) << "定时任务: path longer than its field, no task added:" << path;
        return;
    }
    // The loop kept id below 128, so it fits the byte field.
    task.id = std::uint8_t(id);
    MyDefine::setFieldText(task.name, sizeof task.name, name);
    task.triggerSecs = schedule::triggerSecsOf(create.startEdit.dateTime());
    task.repeatMode = create.dailyButton.isChecked() ? schedule::RepeatDaily : schedule::RepeatOnce;
    // Replacing a row first removes the old task from the list and the run queue, so the edited
    // task is then appended as a new entry.
    addTaskRow(task, row);
    m_tasks->append(task);
    emit tasksChanged();
}

void RegularTime::addTaskRow(const RecordingFileEntry &task, int row)
{
    // A task without a name gets no row.
    if (task.nameText().isEmpty())
        return;
    int index = taskTable.rowCount();
    if (row >= 0 && row < taskTable.rowCount()) {
        removeTask(row);
        index = row;
    }
    emptyPanel.hide();
    taskTable.insertRow(index);

    const QString path = task.pathText();
    const QDateTime start = schedule::startOf(task);
    const bool daily = task.repeatMode == schedule::RepeatDaily;
    taskTable.setItem(index, NameColumn, centred(task.nameText()));
    const QFontMetrics metrics(QApplication::font("QLabel"));
    QTableWidgetItem *pathItem = centred(metrics.elidedText(path, Qt::ElideMiddle, 100));
    pathItem->setToolTip(path);
    taskTable.setItem(index, PathColumn, pathItem);
    taskTable.setItem(index, StartColumn, centred(start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    taskTable.setItem(index, RepeatColumn, centred(daily ? QStringLiteral("每天") : QStringLiteral("定时")));

    auto *status = new QLabel(kWaiting);
    status->setAlignment(Qt::AlignCenter);
    status->setStyleSheet(QLatin1String(kStatusSheet));
    // The repeat mode stays with the label: onTaskTimer and markFinished read it back to tell
    // daily tasks from one-time ones.
    status->setProperty("data", task.repeatMode);
    taskTable.setCellWidget(index, StatusColumn, status);

    auto *holder = new QWidget;
    // The id goes into "ID" as a signed byte, as findTask and removeTask compare it: ids 0 to 127
    // keep their value.
    const std::int8_t id = std::int8_t(task.id);
    holder->setProperty("ID", int(id));
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto *strip = new OperateWidget1(0);
    holderLayout->addStretch();
    holderLayout->addWidget(strip);
    holderLayout->addStretch();
    taskTable.setCellWidget(index, ActionColumn, holder);
    // The row is looked up through its holder when the strip is used, since rows before it may
    // have been removed meanwhile.
    connect(strip, &RowStrip::childe, this, [this, holder](int n) { onRowAction(n, holder); });

    // A daily task always gets a timer; a one-time task gets one only while its start lies ahead
    // of the clock's now.
    if (daily || engine::clock().now().msecsTo(start) > 0) {
        // A child of the status label: removing the row ends the timer with it.
        auto *timer = new TaskTimer(start, daily, status);
        connect(timer, &TaskTimer::due, this, [this, status, id] { onTaskTimer(status, id); });
    } else {
        status->setText(kInvalid);
    }
}

void RegularTime::onTaskTimer(QLabel *status, std::int8_t id)
{
    // A one-time task's timer is freed after it fires; a daily task's timer stays for the next
    // day.
    if (status->property("data").toInt() != schedule::RepeatDaily) {
        if (auto *timer = status->findChild<TaskTimer *>())
            timer->deleteLater();
    }
    status->setText(kRunning);
    m_runQueue.append(id);
    qCInfo(lcApp).noquote() << "定时任务" << int(id) << "due, queued:" << m_runQueue.size();
    // A run starts at once only when nothing plays and this id is alone in the queue; otherwise
    // the row shows kQueued and waits its turn.
    if (m_runningId == kNoTask && m_runQueue.size() == 1)
        m_runTimer.start(1);
    else
        status->setText(kQueued);
}

void RegularTime::runNextTask()
{
    // Stops a poll that may still be pending, since runNextTask can also be reached with the timer
    // active.
    m_runTimer.stop();
    if (m_runningId != kNoTask)
        return;
    // The player's thread from the last run must have ended before it plays again.
    if (m_player && m_player->isRunning()) {
        startNextWhenPlayerIsFree();
        return;
    }
    m_playerWaitRounds = 0;
    // A task removed or edited after its timer fired has left the queue; one whose id is not in
    // the list any more is skipped all the same.
    while (!m_runQueue.isEmpty() && !findTask(m_runQueue.first())) {
        const int gone = m_runQueue.takeFirst();
        qCInfo(lcApp) << "定时任务" << gone << "is gone; skipped";
    }
    if (m_runQueue.isEmpty())
        return;
    const std::int8_t id = m_runQueue.first();
    const QString file = findTask(id)->pathText() + QStringLiteral(".tvmr");

    // Another activity holding the lock is asked to stop through stopWork, which reaches the main
    // window's stopOperation, before the lock is taken for the scheduled run.
    const int operation = shell::currentOperation(m_windows);
    if (operation != OperationIdle && operation != OperationScheduled)
        emit stopWork(operation);
    setBusy(OperationScheduled);
    if (!m_player)
        createPlayer();
    m_player->setFile(file);
    m_player->start(QThread::InheritPriority);
    m_runningId = id;
    // The id leaves the queue only once it runs; a daily task that fires again during its own run
    // is queued anew, and markFinished then shows kQueued.
    m_runQueue.removeFirst();
    const int row = rowOfId(id);
    m_runningStatus = statusLabel(row);
    if (m_runningStatus)
        m_runningStatus->setText(kRunning);
    qCInfo(lcApp).noquote() << "定时任务" << int(id) << kRunning << file;
    if (m_settings->showFloatingBall)
        showRunOnBall(file);
}

// The countdown is the sum of the recording's event delays divided by 1000 and kept within 0 to
// INT_MAX: delays 1500 and 2600 give 4. An unreadable file gives 0.
void RegularTime::showRunOnBall(const QString &file)
{
    qint64 total = 0;
    if (const auto events = MyDefine::readRecording(file))
        for (const MouseEventRecord &e : *events)
            total += e.delay;
    if (auto *ball = qobject_cast<sphere *>(m_windows->value(shell::kBallIndex).data()))
        ball->setStatus(sphere::CountDown, QStringLiteral("运行中(") + keyText(*m_settings, 2) + ')',
            int(qBound<qint64>(0, total / 1000, INT_MAX)), 1000);
}

void RegularTime::startNextWhenPlayerIsFree()
{
    // Each poll of a player whose thread still runs counts a round; past kPlayerWaitRounds the old
    // player is cut loose: its signals to this dialog are dropped, it is stopped and frees itself
    // once its thread ends (at once if already ended), and a new player takes its place.
    if (m_player && m_player->isRunning() && ++m_playerWaitRounds > kPlayerWaitRounds) {
        qCWarning(lcApp) << "定时任务: the player did not end; it is left to end alone";
        MouseWork1 *old = m_player.data();
        disconnect(old, nullptr, this, nullptr);
        stopPlaybackThread(old);
        connect(old, &QThread::finished, old, &QObject::deleteLater);
        if (old->isFinished())
            old->deleteLater();
        createPlayer();
    }
    // Polls again in 10 ms while the thread still runs, else runs the next task after 1 ms.
    m_runTimer.start(m_player && m_player->isRunning() ? kPlayerPollMs : 1);
}

// Reached from the player's end, from F11 during a run and from the program's exit. The lock and
// the ball are reset only while the lock still says OperationScheduled.
void RegularTime::finishRun()
{
    const bool ours = shell::currentOperation(m_windows) == OperationScheduled;
    // The force stop may have freed the lock meanwhile and another activity taken it: the lock
    // and the ball are that activity's now.
    if (ours) {
        setBusy(OperationIdle);
        if (auto *ball = qobject_cast<sphere *>(m_windows->value(shell::kBallIndex).data()))
            ball->setStatus(sphere::Idle, QStringLiteral("Tavrin鼠标"), 0, 1000);
    }
    if (m_runningId == kNoTask)
        return;
    if (m_player)
        stopPlaybackThread(m_player);
    markFinished();
    // Finishing a run moves on to the next queued task, through the player check.
    if (!m_runQueue.isEmpty())
        startNextWhenPlayerIsFree();
}

void RegularTime::markFinished()
{
    if (QLabel *status = m_runningStatus.data()) {
        // A task queued again during its run shows kQueued; otherwise a one-time task shows kDone
        // and a daily one kWaiting.
        if (m_runQueue.contains(m_runningId))
            status->setText(kQueued);
        else
            status->setText(status->property("data").toInt() == schedule::RepeatOnce ? kDone : kWaiting);
        qCInfo(lcApp).noquote() << "定时任务" << int(m_runningId) << status->text();
    }
    m_runningId = kNoTask;
    m_runningStatus = nullptr;
}

// n is 1 to edit the row's task and 2 to remove it. Both run modal dialogs, during which the row
// may go, so the holder is guarded and its row looked up again afterwards.
void RegularTime::onRowAction(int n, QWidget *holder)
{
    hideMineMenu();
    QPointer<QWidget> guard(holder);
    int row = -1;
    for (int r = 0; r < taskTable.rowCount() && row < 0; ++r)
        if (taskTable.cellWidget(r, ActionColumn) == holder)
            row = r;
    if (row < 0)
        return;
    const int id = idOfRow(row);
    const RecordingFileEntry *found = findTask(id);
    if (!found)
        return;
    // A copy: the list may change while the dialogs below run.
    const RecordingFileEntry task = *found;

    if (n == 1) {
        m_windows->append(&create);
        // Tells createTask which row the edit replaces; reset to 0 after the dialog so that the
        // next create appends.
        create.setProperty("ST", row + 1);
        for (int i = 0; i < create.recordingBox.count(); ++i)
            if (create.recordingBox.itemText(i) == task.pathText())
                create.selectRecording(i);
        const bool daily = task.repeatMode == schedule::RepeatDaily;
        (daily ? create.dailyButton : create.onceButton).setChecked(true);
        // A daily task shows only its time of day; a one-time task shows its date too.
        create.startEdit.setDisplayFormat(daily ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss");
        create.startEdit.setDateTime(schedule::startOf(task));
        create.exec();
        create.setProperty("ST", 0);
        m_windows->removeAll(&create);
        return;
    }
    if (n != 2)
        return;
    const QString text = QStringLiteral("是否移除") + task.nameText() + QStringLiteral("定时任务");
    bool confirmed = false;
    // confirmRemoval, when set, answers in place of the prompt dialog.
    if (confirmRemoval) {
        confirmed = confirmRemoval(text);
    } else {
        MyPrompt prompt(text, false);
        connect(&prompt, &MyPrompt::OKSignalse, &prompt, [&confirmed] { confirmed = true; });
        m_windows->append(&prompt);
        prompt.exec();
        m_windows->removeAll(&prompt);
    }
    if (!confirmed || !guard)
        return;
    // The row is searched again: rows before it may have been removed while the prompt was open.
    for (int r = 0; r < taskTable.rowCount(); ++r)
        if (taskTable.cellWidget(r, ActionColumn) == holder) {
            removeTask(r);
            emit tasksChanged();
            break;
        }
}

// Removes the row's task from the shared list, its queued runs and its row; the timer goes with
// the row's status label.
void RegularTime::removeTask(int row)
{
    const int id = idOfRow(row);
    for (int i = 0; i < m_tasks->size(); ++i) {
        if (std::int8_t(m_tasks->at(i).id) == id) {
            m_tasks->removeAt(i);
            break;
        }
    }
    // Its id may go to a new task: a queued run of the old one must not start the new one.
    m_runQueue.removeAll(std::int8_t(id));
    taskTable.removeRow(row);
}

int RegularTime::idOfRow(int row) const
{
    QWidget *holder = taskTable.cellWidget(row, ActionColumn);
    // INT_MIN for a row without a holder matches no id, since ids read back as signed bytes, −128
    // to 127.
    return holder ? holder->property("ID").toInt() : INT_MIN;
}

int RegularTime::rowOfId(int id) const
{
    for (int r = 0; r < taskTable.rowCount(); ++r)
        if (idOfRow(r) == id)
            return r;
    return -1;
}

QLabel *RegularTime::statusLabel(int row) const
{
    return row < 0 ? nullptr : qobject_cast<QLabel *>(taskTable.cellWidget(row, StatusColumn));
}

QString RegularTime::statusOf(int row) const
{
    QLabel *status = statusLabel(row);
    return status ? status->text() : QString();
}

// The pointer points into the shared list and holds only until the list next changes.
const RecordingFileEntry *RegularTime::findTask(int id) const
{
    for (const RecordingFileEntry &task : *m_tasks)
        if (std::int8_t(task.id) == id)
            return &task;
    return nullptr;
}

void RegularTime::setBusy(int operation)
{
    // The busy lock is kept in the window list's shared state, where the main window and the pages
    // read it.
    shell::setCurrentOperation(m_windows, operation);
}

void RegularTime::hideMineMenu()
{
    // The account menu, if one exists, is hidden before any dialog of this window opens.
    if (m_userState && m_userState->menu)
        m_userState->menu->hide();
}
