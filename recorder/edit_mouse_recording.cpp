// The recording editor's window: form, loading and paging of rows, search, save, the question
// before a run or a close, the account area and the run caption.
#include "recorder/edit_mouse_recording.h"

#include "engine/recording_player.h"
#include "recorder/recorder_log.h"
#include "services/editor_account_area.h"
#include "widgets/button_defaults.h"
#include "widgets/dialog_placement.h"
#include "widgets/panel_shadow.h"
#include "widgets/prompt_dialog.h"
#include "widgets/style_sheets.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

// The answer from the last askSaveBeforeRun that actually asked: 2 saved, 1 not saved, -1 closed.
// A call that finds nothing modified returns 0 and leaves this value as it was.
int EditMouseRecording::lastRunAnswer = 0;

namespace {

const QString kCountText = QStringLiteral("当前录制文件动作总数：");
const char *const kTitleButtonSheet
    = "QPushButton{background-color: #ffffff;border: 0px;} QPushButton:hover{background-color: #bbbbbb;}";
const char *const kTableSheet
    = "QHeaderView::section{background-color: #F9F9F9;font: 16px \"黑体\";color: rgb(93, 100, 129);"
      "border: 0px;border-bottom: 1px solid #eeeeee;}"
      "QTableWidget{background-color: #ffffff;border: 0px;}"
      "QTableWidget::item{font: 14px \"黑体\";color: #353D61;border-bottom: 1px solid #eeeeee;}"
      "QTableWidget::item:selected{background-color: #ffffff;color: #ff0000;}"
      "QScrollBar:vertical{width: 16px;background: transparent;border-radius: 8px;}"
      "QScrollBar::handle:vertical{background: #eeeeee;border-radius: 8px;min-height: 20px;}"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height: 0px;}"
      "MyTableWidgetItem, MyTableWidgetItem QLabel{background-color: transparent;font: 14px \"黑体\";"
      "color: #353D61;border: none;}";
const char *const kToolButtonSheet = "QPushButton{font: 14px \"黑体\";color: rgb(93, 100, 129);border: 0px;"
                                     "background-color: transparent;}";
const char *const kOutlinedToolSheet
    = "QPushButton{font: 14px \"黑体\";color: rgb(93, 100, 129);"
      "border: 1px solid #dddddd;border-radius: 6px;background-color: #ffffff;}";

// Fixes the row's height and gives it a horizontal layout with the given margins. The layout is
// parented to the row, which owns it.
QHBoxLayout *rowLayout(QWidget *row, int height, int l, int t, int r, int b)
{
    row->setFixedHeight(height);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(l, t, r, b);
    return layout;
}

// Besides the icon, the button takes no focus and is not an auto-default button, so Return in the
// dialog does not press it.
QPushButton *iconButton(QPushButton &b, const char *icon, QSize size)
{
    b.setIcon(QIcon(QString::fromUtf8(icon)));
    b.setIconSize(size);
    b.setFocusPolicy(Qt::NoFocus);
    b.setAutoDefault(false);
    return &b;
}

} // namespace

// The order matters. The form creates titleButtons and userNameLabel before the account area is
// handed them, and the connections are made before the first page loads, so filling the table
// already reaches the scroll-bar handlers.
EditMouseRecording::EditMouseRecording(UserState *userState, WindowList *windowList, SetUpRecord *settings,
    MouseWork1 *player, const QString &path, int startNum, QWidget *parent)
    : DraggableDialog(parent)
    , userState(userState)
    , windowList(windowList)
    , settings(settings)
    , path(path)
    , startNum(LoopCountSpin::normalised(startNum))
    , player(player)
{
    buildForm();
    applyStyles();
    m_account = new EditorAccountArea(this, userState, windowList, titleButtons, &userNameLabel);
    setConnect();
    loadPage();
    m_account->refresh(1);
}

EditMouseRecording::~EditMouseRecording()
{
    if (QWidget *main = shell::mainWindow(windowList)) {
        // Gives the main window back its frameless, non-tool flags. setWindowFlags hides a window
        // that is shown, so the flags are set only when they differ, and the window is shown again
        // after that.
        const Qt::WindowFlags flags = (main->windowFlags() & ~Qt::Tool) | Qt::FramelessWindowHint;
        if (flags != main->windowFlags())
            main->setWindowFlags(flags);
        main->show();
    }
    // The account menu is shared with the main window and outlives the editor.
    if (m_account)
        m_account->releaseMenu();
}

void EditMouseRecording::buildForm()
{
    setWindowTitle(QStringLiteral("Tavrin鼠标连点器"));
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(1210, 809);
    // The two panels share one geometry. backPanel carries only the rounded background, and
    // frontPanel holds every control over it. The band left round them inside the 1210 x 809
    // translucent window (10 px at the top and left, 30 at the right and bottom) is where
    // paintEvent draws the shadow.
    backPanel = new QWidget(this);
    backPanel->setGeometry(10, 10, 1170, 769);
    frontPanel = new QWidget(this);
    frontPanel->setGeometry(10, 10, 1170, 769);
    auto *column = new QVBoxLayout(frontPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar.
    auto *titleBar = new QWidget;
    titleBar->setObjectName("titleBar");
    auto *title = rowLayout(titleBar, 48, 20, 12, 20, 12);
    title->addWidget(new QLabel(QStringLiteral("鼠标录制编辑")));
    title->addStretch();
    auto *avatar = new QPushButton;
    auto *logon = new QPushButton(QStringLiteral("登录享受更多权益"));
    auto *menu = new QPushButton;
    auto *minimise = new QPushButton;
    auto *maximise = new QPushButton;
    auto *close = new QPushButton;
    // Other code picks these by position: 1 is the log-on button, 3 minimise, 5 close.
    titleButtons = { avatar, logon, menu, minimise, maximise, close };
    auto *account = new QHBoxLayout;
    account->setSpacing(0);
    iconButton(*avatar, ":/title/photo/title/title.png", QSize(24, 24));
    avatar->setFixedSize(24, 24);
    account->addWidget(avatar);
    userNameLabel.hide();
    account->addWidget(&userNameLabel);
    title->addLayout(account);
    logon->setFixedHeight(24);
    logon->setFocusPolicy(Qt::NoFocus);
    title->addWidget(logon);
    const struct
    {
        QPushButton *button;
        const char *icon;
    } corner[] = { { menu, ":/title/photo/title/more.png" }, { minimise, ":/title/photo/title/min.png" },
        { maximise, ":/title/photo/title/max.png" }, { close, ":/title/photo/title/close.png" } };
    for (const auto &c : corner) {
        iconButton(*c.button, c.icon, QSize(24, 24));
        c.button->setFixedSize(24, 24);
        title->addWidget(c.button);
    }
    // The window has a fixed size, so maximise stays hidden.
    maximise->hide();
    column->addWidget(titleBar);

    // Name row.
    auto *nameRow = new QWidget;
    auto *names = rowLayout(nameRow, 52, 30, 10, 30, 10);
    // The shown name is the file name without its last suffix ("a.b.tvmr" gives "a.b"). It is also
    // the baseline that isModified compares the label with.
    nameLabel.setText(QFileInfo(path).completeBaseName());
    m_savedName = nameLabel.text();
    names->addWidget(&nameLabel);
    iconButton(renameButton, ":/operate/photo/operate/edit.png", QSize(24, 24));
    renameButton.setFixedSize(24, 24);
    names->addWidget(&renameButton);
    names->addStretch();
    saveButton.setText(QStringLiteral("保存"));
    saveButton.setFixedSize(120, 32);
    saveButton.setFocusPolicy(Qt::NoFocus);
    names->addWidget(&saveButton);
    column->addWidget(nameRow);

    // Control row.
    auto *controlRow = new QWidget;
    controlRow->setObjectName("controlRow");
    auto *controls = rowLayout(controlRow, 63, 30, 10, 30, 10);
    controls->addWidget(new QLabel(QStringLiteral("循环次数")));
    loopSpin.setValue(startNum);
    loopSpin.setFixedSize(100, 30);
    controls->addWidget(&loopSpin);
    controls->addSpacing(20);
    controls->addWidget(new QLabel(QStringLiteral("撤销")));
    iconButton(undoButton, ":/title/photo/title/撤销.png", QSize(20, 20));
    undoButton.setEnabled(false);
    controls->addWidget(&undoButton);
    controls->addSpacing(10);
    controls->addWidget(new QLabel(QStringLiteral("返回")));
    iconButton(redoButton, ":/title/photo/title/恢复.png", QSize(20, 20));
    redoButton.setEnabled(false);
    controls->addWidget(&redoButton);
    controls->addStretch();
    iconButton(runButton, ":/homePage/photo/homePage/run1.png", QSize(20, 20));
    setRunCaption(QStringLiteral("运行录制文件(") + runKeyText() + ')');
    // The caption holds the run hotkey's text. The button is 243 px wide when that hotkey has a
    // modifier and 203 px otherwise.
    runButton.setFixedSize(settings && settings->hotKeys[2].modifier ? 243 : 203, 42);
    controls->addWidget(&runButton);
    column->addWidget(controlRow);

    // List area.
    auto *listArea = new QWidget;
    listArea->setMinimumSize(1170, 606);
    auto *list = new QVBoxLayout(listArea);
    list->setContentsMargins(20, 10, 10, 20);
    list->setSpacing(0);
    auto *toolRow = new QWidget;
    auto *tools = rowLayout(toolRow, 52, 0, 0, 0, 0);
    tools->addWidget(&countLabel);
    tools->addSpacing(20);
    auto *searchBox = new QWidget;
    searchBox->setObjectName("searchBox");
    searchBox->setFixedSize(180, 28);
    auto *search = rowLayout(searchBox, 28, 10, 0, 10, 0);
    iconButton(searchButton, ":/operate/photo/operate/search.png", QSize(14, 14));
    searchButton.setFixedSize(14, 14);
    search->addWidget(&searchButton);
    searchEdit.setPlaceholderText(QStringLiteral("搜索动作..."));
    search->addWidget(&searchEdit);
    tools->addWidget(searchBox);
    tools->addStretch();
    const struct
    {
        QPushButton *button;
        const char *text;
        const char *icon;
    } toolButtons[] = { { &batchButton, "批量编辑", ":/operate/photo/operate/edit1.png" },
        { &clearButton, "清空", ":/operate/photo/operate/close.png" }, { &cancelButton, "取消", nullptr },
        { &deleteButton, "删除", nullptr } };
    for (const auto &t : toolButtons) {
        t.button->setText(QString::fromUtf8(t.text));
        if (t.icon)
            iconButton(*t.button, t.icon, QSize(20, 20));
        t.button->setFixedHeight(28);
        // Buttons with an icon are at least 96 px wide, text-only ones 64.
        t.button->setMinimumWidth(t.icon ? 96 : 64);
        t.button->setFocusPolicy(Qt::NoFocus);
        t.button->setAutoDefault(false);
        tools->addWidget(t.button);
    }
    // Cancel and delete start hidden.
    cancelButton.hide();
    deleteButton.hide();
    list->addWidget(toolRow);

    table.setColumnCount(5);
    table.setHorizontalHeaderLabels({ QStringLiteral("序号"), QStringLiteral("动作"), QStringLiteral("参数"),
        QStringLiteral("延时数据（毫秒）"), QStringLiteral("操作") });
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setFocusPolicy(Qt::NoFocus);
    table.horizontalHeader()->setHighlightSections(false);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setAlternatingRowColors(false);
    table.verticalHeader()->setVisible(false);
    table.setMinimumSize(1130, 530);
    table.setFixedWidth(1130);
    // The first four columns share the table's width less 100: with the fixed width of 1130 that
    // is (1130 − 100) / 4 = 257 px each, in integer division. The operation column takes 83.
    for (int c = 0; c < 4; ++c)
        table.setColumnWidth(c, (table.width() - 100) / 4);
    table.setColumnWidth(4, 83);
    list->addWidget(&table);
    column->addWidget(listArea);
    clearAutoDefault(this);
}

void EditMouseRecording::applyStyles()
{
    backPanel->setStyleSheet(
        QStringLiteral("QWidget{background-color: #F5F6FA;border: 0px;border-radius: 6px;font: "
                       "16px \"黑体\";color: rgb(93, 100, 129);}"));
    frontPanel->setStyleSheet(QStringLiteral(
        "QWidget{font: 16px \"黑体\";color: rgb(93, 100, 129);}"
        "QWidget#titleBar, QWidget#controlRow{background-color: #ffffff;}"
        "QWidget#titleBar{border-top-left-radius: 6px;border-top-right-radius: 6px;}"
        "QWidget#searchBox{background-color: #ffffff;border: 1px solid #dddddd;border-radius: 6px;}"
        "QLineEdit{border: 0px;background-color: #ffffff;font: 14px \"黑体\";}"));
    for (QPushButton *b : titleButtons)
        b->setStyleSheet(QString::fromUtf8(kTitleButtonSheet));
    // Every title button first gets the plain sheet; the log-on button then gets its own
    // transparent one with text.
    titleButtons[1]->setStyleSheet(
        QStringLiteral("QPushButton{background-color: transparent;border: 0px;font: 14px \"黑体\";"
                       "color: rgb(93, 100, 129);} QPushButton:hover{background-color: #bbbbbb;}"));
    renameButton.setStyleSheet(QStringLiteral("QPushButton{background-color: transparent;border: 0px;}"));
    searchButton.setStyleSheet(QStringLiteral("QPushButton{background-color: transparent;border: 0px;}"));
    saveButton.setStyleSheet(
        QStringLiteral("QPushButton{background-color: #3670F7;color: #ffffff;border-radius: "
                       "16px;font: 16px \"黑体\";} QPushButton:pressed{background-color: "
                       "#35c9ff;}"));
    runButton.setStyleSheet(
        QStringLiteral("QPushButton{background-color: #3670F7;color: #ffffff;border-radius: "
                       "6px;font: 16px \"黑体\";} QPushButton:pressed{background-color: "
                       "#35c9ff;}"));
    for (QPushButton *b : { &undoButton, &redoButton })
        b->setStyleSheet(QStringLiteral("QPushButton{background-color: transparent;border: 0px;}"));
    loopSpin.setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::SpinBox));
    for (QPushButton *b : { &batchButton, &clearButton })
        b->setStyleSheet(QString::fromUtf8(kToolButtonSheet));
    for (QPushButton *b : { &cancelButton, &deleteButton })
        b->setStyleSheet(QString::fromUtf8(kOutlinedToolSheet));
    table.setStyleSheet(QString::fromUtf8(kTableSheet));
}

void EditMouseRecording::setConnect()
{
    // Wraps a handler so that the click first closes the account menu. Each control below goes
    // through it, so the menu does not stay open over the action's result.
    auto hiding = [this](auto handler) {
        return [this, handler] {
            hideAccountMenu();
            handler();
        };
    };
    // close() on a dialog goes through reject, which asks about unsaved changes.
    connect(titleButtons[5], &QPushButton::clicked, this, hiding([this] { close(); }));
    connect(titleButtons[3], &QPushButton::clicked, this, hiding([this] { showMinimized(); }));
    connect(&undoButton, &QPushButton::clicked, this, hiding([this] { undo(); }));
    connect(&redoButton, &QPushButton::clicked, this, hiding([this] { redo(); }));
    connect(&renameButton, &QPushButton::clicked, this, hiding([this] { renameRecording(); }));
    connect(&saveButton, &QPushButton::clicked, this, hiding([this] { save(); }));
    // Both buttons call the same toggle.
    connect(&batchButton, &QPushButton::clicked, this, hiding([this] { toggleBatchMode(); }));
    connect(&cancelButton, &QPushButton::clicked, this, hiding([this] { toggleBatchMode(); }));
    connect(&clearButton, &QPushButton::clicked, this, hiding([this] { clearRows(); }));
    connect(&deleteButton, &QPushButton::clicked, this, hiding([this] { deleteCheckedRows(); }));
    // The spin box only closes the menu here: isModified compares its value with startNum whenever
    // it is asked.
    connect(&loopSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { hideAccountMenu(); });
    connect(&table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        hideAccountMenu();
        onCellClicked(row, column);
    });
    connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection &selected, const QItemSelection &deselected) {
            hideAccountMenu();
            onSelectionChanged(selected, deselected);
        });
    // An empty table (after "清空", or before a search has found anything) has no end to reach.
    connect(table.verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        materialiseVisible();
        // The value is compared with the maximum each time it moves. A list longer than the view
        // that is scrolled to its very end gets the next page, which grows the range and moves the
        // maximum away again.
        if (v == table.verticalScrollBar()->maximum() && v > 0)
            loadPage();
    });
    // Adding or removing rows changes the range without moving the value, so the visible rows are
    // materialised here as well.
    connect(table.verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { materialiseVisible(); });
    // When a player is present, the end of its run thread puts back the idle caption with the
    // current hotkey text.
    if (player)
        connect(player.data(), &MouseWork1::threadEnd, this,
            [this] { setRunCaption(QStringLiteral("运行录制文件(") + runKeyText() + ')'); });
    // The click only emits run; nothing here saves or asks first.
    connect(&runButton, &QPushButton::clicked, this, hiding([this] { emit run(); }));
    connect(&searchEdit, &QLineEdit::returnPressed, this, hiding([this] { searchActions(); }));
}

// Loading and paging --------------------------------------------------------------------------

void EditMouseRecording::loadPage()
{
    // The file is read by the first call that succeeds. Later calls only page through the events
    // already held in memory.
    if (!loaded) {
        auto read = MyDefine::readRecording(path);
        // A file that cannot be read leaves the editor empty; a later load tries again.
        if (!read)
            return;
        events = std::move(*read);
        loaded = true;
        updateCountLabel();
    }
    // Each entry pairs an index into events with the rows it gets.
    QVector<QPair<int, Rows>> page;
    if (!filterActive) {
        const int end = qMin(events.size(), cursor + kPageEvents);
        for (int j = cursor; j < end; ++j)
            page.append({ j, Rows::Both });
        // cursor is the first event not yet shown. Should it lie past the list, end is below it:
        // the loop adds nothing and qMax keeps cursor where it is.
        cursor = qMax(cursor, end);
    } else {
        // A search shows an event without its wait row, or for "等待" the wait row alone.
        const int end = qMin(filter.size(), cursor + kPageEvents);
        for (int j = cursor; j < end; ++j)
            page.append({ filter[j], waitFilter ? Rows::WaitOnly : Rows::EventOnly });
        cursor = qMax(cursor, end);
    }
    if (!page.isEmpty())
        appendEventRows(page);
}

void EditMouseRecording::searchActions()
{
    const int code = recedit::searchCode(searchEdit.text());
    // waitFilter is set for code -10, which makes pages show wait rows alone. It is set before the
    // repeat test below, but the same code always gives it the same value.
    waitFilter = code == -10;
    const QList<int> codes { code };
    // Running the same search again does nothing, so the rows already paged in and their scroll
    // position stay.
    if (codes == lastSearch)
        return;
    lastSearch = codes;
    applyFilter(code);
    // The new results page from their first entry.
    cursor = 0;
    {
        // The emptied table is at the end of its scroll range: it must not page in by itself.
        const QSignalBlocker paging(table.verticalScrollBar());
        table.setRowCount(0);
        // The range shrinks later, with the table's layout: from 0 the value stays where it is.
        table.verticalScrollBar()->setValue(0);
    }
    // Fills in the first page of the new results, or of all events when the text names no action.
    loadPage();
}

void EditMouseRecording::applyFilter(int code)
{
    // Indices of the events that match code. Without settings, the fixed delay passed in is 10 ms.
    filter = recedit::filterIndices(events, code, settings ? settings->fixedDelayMs : 10);
    // A search that finds nothing shows nothing; only a text that is no action shows all.
    filterActive = code != -1;
}

void EditMouseRecording::updateCountLabel()
{
    // The count runs over the whole list of events and is not narrowed by a search.
    countLabel.setText(kCountText + QString::number(recedit::actionCount(events, settings->fixedDelayMs)));
}

// Saving --------------------------------------------------------------------------------------

bool EditMouseRecording::save()
{
    // The label's name is taken now. The write goes to the current path, and path takes the new
    // name only once the write has succeeded.
    const QString name = nameLabel.text();
    if (!loaded) {
        // Nothing was read, so nothing may replace the file.
        qCWarning(lcRecorder) << "Could not open file for writing." << path << "was never read";
        MyPrompt prompt(QStringLiteral("文件不可用"), false);
        runRowDialog(prompt);
        return false;
    }
    // Deletions waiting on undoStack are applied to a copy, so a failed write leaves events, the
    // rows and both stacks as they were.
    QList<MouseEventRecord> kept = events;
    // newIndex counts kept events before each old position, with one entry past the end. With A,
    // B, C and B deleted it is [0, 1, 1, 2]: A keeps 0, C becomes 1, and the end 3 becomes 2.
    const QVector<int> newIndex = recedit::applyDeletions(kept, undoStack, settings->fixedDelayMs);
    QString error;
    if (!recedit::writeRecording(path, kept, &error)) {
        qCWarning(lcRecorder) << "Could not open file for writing." << path << error;
        MyPrompt prompt(QStringLiteral("文件不可用"), false);
        runRowDialog(prompt);
        return false;
    }

    // Rows, the search and the next page now count in the saved list.
    events = std::move(kept);
    // An index past the map takes its last value, the new length; an empty map gives 0.
    auto remap = [&newIndex](int i) { return newIndex.value(i, newIndex.isEmpty() ? 0 : newIndex.last()); };
    // A row whose event was dropped takes the new index of the next kept event.
    for (int r = 0; r < table.rowCount(); ++r)
        setListIndexAt(r, remap(listIndexAt(r)));
    if (filterActive) {
        QList<int> remaining;
        int before = 0;
        for (int j = 0; j < filter.size(); ++j) {
            const int i = filter[j];
            // In the example, A stays because 1 > 0, B goes because 1 = 1, and C stays as
            // newIndex[2] = 1.
            const bool stays = i >= 0 && i < newIndex.size() - 1 && newIndex[i + 1] > newIndex[i];
            if (stays)
                remaining << newIndex[i];
            // before counts the kept entries that were already shown, so paging goes on right
            // after them.
            if (j < cursor)
                before += stays;
        }
        filter = remaining;
        cursor = before;
    } else {
        // Unfiltered, cursor is an event index and maps like any other: 3 becomes 2 in the
        // example.
        cursor = remap(cursor);
    }
    // Both stacks hold indices into the old list, so they are emptied once the deletions are
    // written. A save cannot be undone.
    undoStack.clear();
    redoStack.clear();
    refreshUndoButtons();
    updateCountLabel();
    // The loop count and the name that were saved become the new baseline for isModified.
    startNum = loopSpin.value();
    // Later saves go to the file named after the label, in the same directory, with the suffix
    // .tvmr.
    path = QFileInfo(path).path() + '/' + name + ".tvmr";
    m_savedName = name;
    m_edited = false;
    emit saveSignalse(name, startNum);
    return true;
}

void EditMouseRecording::setFilePath(const QString &file)
{
    // Points the editor at another file; the shown name becomes the unmodified baseline.
    path = file;
    nameLabel.setText(QFileInfo(file).completeBaseName());
    m_savedName = nameLabel.text();
}

bool EditMouseRecording::isModified() const
{
    // Modified when a deletion or edit waits on undoStack, the loop count differs from the saved
    // one, m_edited is set, or the name label was changed.
    return !undoStack.isEmpty() || loopSpin.value() != startNum || m_edited
        || nameLabel.text() != m_savedName;
}

int EditMouseRecording::askSaveBeforeRun()
{
    // Returns 0 without asking when nothing changed.
    if (!isModified())
        return 0;
    MyPrompt prompt(QStringLiteral("是否保存并运行修改后的文件"), false);
    // answer starts at -1, so a prompt that ends without any of its signals counts as closed. A
    // failed save gives 1, the same as declining.
    int answer = -1;
    // The handlers run inside the modal exec and write into locals of this call, which outlive it.
    connect(&prompt, &MyPrompt::OKSignalse, this, [this, &answer] { answer = save() ? 2 : 1; });
    connect(&prompt, &MyPrompt::ClearSignalse, this, [&answer] { answer = 1; });
    connect(&prompt, &MyPrompt::closeSignalse, this, [&answer] { answer = -1; });
    runRowDialog(prompt);
    lastRunAnswer = answer;
    return answer;
}

// True when nothing changed, when the user chose not to save, or when saving worked. A failed
// save, or a prompt dismissed any other way, keeps the editor open.
bool EditMouseRecording::mayClose()
{
    if (!isModified())
        return true;
    MyPrompt prompt(QStringLiteral("是否保存修改后的文件"), false);
    prompt.okButton->setText(QStringLiteral("保存"));
    prompt.cancelButton->setText(QStringLiteral("不保存"));
    bool close = false;
    connect(&prompt, &MyPrompt::OKSignalse, this, [this, &close] { close = save(); });
    connect(&prompt, &MyPrompt::ClearSignalse, this, [&close] { close = true; });
    runRowDialog(prompt);
    return close;
}

void EditMouseRecording::reject()
{
    // Esc and a close of the window both arrive here; the dialog ends only when mayClose allows
    // it.
    hideAccountMenu();
    if (mayClose())
        DraggableDialog::reject();
}

void EditMouseRecording::runRowDialog(QDialog &dialog)
{
    // Places the dialog over the editor and keeps it in windowList while it runs modally.
    desktop::openOver(&dialog, this);
    if (windowList)
        windowList->append(&dialog);
    dialog.exec();
    if (windowList)
        windowList->removeAll(&dialog);
}

// Captions and the account area ---------------------------------------------------------------

QString EditMouseRecording::runKeyText() const
{
    // Without settings the caption shows empty parentheses.
    if (!settings)
        return QString();
    const HotKeyData &k = settings->hotKeys[2];
    return MyDefine::fieldText(k.keyText, sizeof k.keyText);
}

void EditMouseRecording::setRunCaption(const QString &text)
{
    runButton.setText(text);
}

void EditMouseRecording::hideAccountMenu()
{
    if (m_account)
        m_account->hideMenu();
}

void EditMouseRecording::mousePressEvent(QMouseEvent *e)
{
    // A press anywhere on the editor closes the account menu before the base class sees it.
    hideAccountMenu();
    DraggableDialog::mousePressEvent(e);
}

// The panel's shadow is painted here: a graphics effect on the back panel would leave the
// front panel's controls unpainted where they change (the effect's sibling is not redrawn).
void EditMouseRecording::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Drawn round the back panel's rectangle, into the band that buildForm leaves around it.
    plenvo::paintPanelShadow(p, backPanel->geometry());
}
