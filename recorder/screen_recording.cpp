/*
 * Builds and runs the recording page: a table of recording files, loop controls for the selected
 * row, and record and run buttons, wired to a RecordingCapture fed by the global mouse hook. The
 * table itself is the live list. Each row keeps its name in column 0, its full folder in the
 * tooltip of column 1 (the cell shows it elided), and its loop count in a "startNum" property on
 * the strip widget in column 2. collectFileList rebuilds fileList from the rows, top row first,
 * before each save. m_row is the selected row, and showSelectedRow copies its data into the loop
 * controls, playPath and recordPath.
 */
#include "recorder/screen_recording.h"

#include "engine/recording_player.h"
#include "recorder/edit_mouse_recording.h"
#include "recorder/global_mouse_event.h"
#include "recorder/recorder_log.h"
#include "widgets/dialog_frame.h"
#include "widgets/page_windows.h"
#include "widgets/prompt_dialog.h"
#include "widgets/row_strips.h"
#include "widgets/status_ball.h"
#include "widgets/style_sheets.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWheelEvent>

// Process-wide flags, all starting at 0.
int ScreenRecording::fileCheckOpen = 0;
int ScreenRecording::recordCancelled = 0;
int ScreenRecording::editorOpen = 0;

namespace {

const char *const kTableSheet
    = "QHeaderView::section{background-color: #F9F9F9;font: 16px \"黑体\";color: rgb(93, 100, 129);"
      "border: 0px;border-bottom: 1px solid #eeeeee;}"
      "QTableWidget::item{font: 14px \"黑体\";color: #353D61;border-bottom: 1px solid #eeeeee;}"
      "QTableWidget::item:selected{background-color: #ffffff;color: #0000ff;}"
      "QScrollBar:vertical{width: 16px;background: transparent;}"
      "QScrollBar::handle:vertical{background: #eeeeee;border-radius: 8px;min-height: 20px;}"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height: 0px;}";
const char *const kSmallButtonSheet = "QPushButton{font: 16px \"黑体\";color: rgb(93, 100, 129);}";

// The tooltip carries the full text; for column 1 it is where rowFolder reads the folder back.
QTableWidgetItem *centredItem(const QString &text, const QString &tooltip)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setToolTip(tooltip);
    return item;
}

} // namespace

ScreenRecording::ScreenRecording(
    UserState *userState, WindowList *windows, SetUpRecord *settings, QWidget *parent)
    : QWidget(parent)
    , userState(userState)
    , windows(windows)
    , settings(settings)
    , capture(settings)
{
    // Every event the capture receives from the hook also closes the account menu.
    capture.setEventCallback([this] { hideMineMenu(); });
    // A full disk ends the recording at once, as its stop would: what came before is kept and
    // listed, and the user is told. Not from inside the hook's delivery.
    capture.setWriteFailedCallback([this] {
        // The check runs again when the deferred call arrives, because the recording may have
        // stopped in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (isRecording && capture.isOpen())
                stopRecording();
        });
    });
    // The list is read before the form is built, and its rows are only added once the table and
    // its connections exist.
    createPlayer();
    loadFileList();
    buildForm();
    makeConnections();
    // Walks the entries from last to first, and each insert goes on top. For example, entries A,
    // B, C are inserted as C, then B above it, then A above both, giving A, B, C from the top
    // down. This matches the order of entriesFromRows, which puts the top row first.
    for (int i = fileList.size() - 1; i >= 0; --i)
        addFileRow(fileList[i].pathText() + ".tvmr", fileList[i].startNum);
    // m_row is still -1 here, so the loop controls start hidden.
    showSelectedRow();
    // Runs last, once the rows read from the list are in the table.
    keepUnfinishedRecordings();
}

ScreenRecording::~ScreenRecording()
{
    // The countdown stops and the hook is removed before the capture closes and the player is
    // retired.
    countdownTimer.stop();
    GlobalMouseEvent::removeHook();
    capture.close();
    retirePlayer();
}

void ScreenRecording::buildForm()
{
    auto *pageLayout = new QHBoxLayout(this);
    auto *panel = new QWidget(this);
    panel->setFixedSize(760, 480);
    panel->setStyleSheet(pagewindows::kPanelSheet);
    pageLayout->addWidget(panel);
    auto *column = new QVBoxLayout(panel);

    auto *top = new QHBoxLayout;
    selectedLabel.setText(QStringLiteral("当前选中录制文件："));
    top->addWidget(&selectedLabel);
    top->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    saveButton.setText(QStringLiteral("保存"));
    saveButton.setFixedSize(42, 24);
    saveButton.setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::OutlinedBlueButton));
    // The red dot is a 6 × 6 child in the save button's top-right corner. onLoopSettingEdited
    // shows it when the controls differ from the row's stored count.
    unsavedDot.setParent(&saveButton);
    unsavedDot.setGeometry(saveButton.width() - 6, 0, 6, 6);
    unsavedDot.setStyleSheet("background-color: #ff0000;border-radius: 3px");
    top->addWidget(&saveButton);
    loopLabel.setText(QStringLiteral("循环次数:"));
    top->addWidget(&loopLabel);
    // Same bounds as the qBound in showSelectedRow, so any stored count of at least 1 is shown
    // within range.
    loopSpin.setRange(1, 999999);
    loopSpin.setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::SpinBox));
    textfit::fitSpinToRange(&loopSpin, QSize(56, 24));
    top->addWidget(&loopSpin);
    endlessBox.setText(QStringLiteral("无限循环"));
    endlessBox.setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::CheckBox));
    top->addWidget(&endlessBox);
    const struct
    {
        QPushButton *button;
        const char *text;
        int width;
        const char *icon;
    } tools[] = { { &helpButton, "使用帮助", 82, ":/homePage/photo/homePage/help.png" },
        { &newFileButton, "新建文件", 82, ":/homePage/photo/homePage/newFile.png" },
        { &importButton, "导入", 54, ":/homePage/photo/homePage/inputFile.png" } };
    for (const auto &t : tools) {
        t.button->setText(QString::fromUtf8(t.text));
        t.button->setFixedSize(t.width, 20);
        t.button->setIcon(QIcon(QString::fromLatin1(t.icon)));
        t.button->setFlat(true);
        top->addWidget(t.button);
    }
    column->addLayout(top);
    // Polished with the panel's font only now that they are on it.
    for (const auto &t : tools)
        textfit::atLeast(t.button, QSize(t.width, 20));

    pagewindows::setUpFileTable(table, QStringLiteral("鼠标录制名称"), kTableSheet);
    column->addWidget(&table);

    auto *bottom = new QHBoxLayout;
    gameModeButton.setText(QStringLiteral("游戏模式"));
    gameModeButton.setFixedSize(116, 24);
    gameModeButton.setIcon(QIcon(":/homePage/photo/homePage/gram.png"));
    gameModeButton.setIconSize(QSize(24, 18));
    gameModeHint.setFixedSize(16, 16);
    gameModeHint.setIcon(QIcon(":/homePage/photo/homePage/prompt.png"));
    gameModeHint.setToolTip(QStringLiteral("如果游戏里面无法设置运行，可以切换为游戏模式"));
    keyButton.setText(QStringLiteral("设置快捷键"));
    keyButton.setFixedSize(110, 24);
    keyButton.setIcon(QIcon(":/homePage/photo/homePage/setKey.png"));
    keyButton.setIconSize(QSize(21, 18));
    for (QPushButton *b : { &gameModeButton, &gameModeHint, &keyButton }) {
        b->setStyleSheet(kSmallButtonSheet);
        b->setFlat(true);
        bottom->addWidget(b);
    }
    // The game mode button and its hint are built and styled but stay hidden.
    gameModeButton.hide();
    gameModeHint.hide();
    bottom->addStretch();
    recordButton.setText(QStringLiteral("开始录制（F10）"));
    recordButton.setFixedSize(197, 43);
    recordButton.setIcon(QIcon(":/homePage/photo/homePage/start.png"));
    recordButton.setStyleSheet(pagewindows::kFilledButtonSheet);
    runButton.setText(QStringLiteral("运行录制文件（F11）"));
    runButton.setFixedSize(197, 43);
    runButton.setIcon(QIcon(":/homePage/photo/homePage/run.png"));
    runButton.setStyleSheet(pagewindows::kOutlinedButtonSheet);
    bottom->addWidget(&recordButton);
    bottom->addWidget(&runButton);
    column->addLayout(bottom);

    // None of these buttons is triggered by Enter, and none takes keyboard focus.
    for (QPushButton *b : { &saveButton, &helpButton, &newFileButton, &importButton, &gameModeButton,
             &gameModeHint, &keyButton, &recordButton, &runButton }) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
}

void ScreenRecording::makeConnections()
{
    // The endless box is connected through clicked, so the programmatic setChecked calls in
    // showSelectedRow do not reach onLoopSettingEdited. The spin box's valueChanged does fire on
    // setValue, which is why those calls block its signals.
    connect(&endlessBox, &QCheckBox::clicked, this, [this] { onLoopSettingEdited(); });
    connect(&loopSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { onLoopSettingEdited(); });
    connect(GlobalMouseEvent::instance(), &GlobalMouseEvent::mouseEvent, this,
        [this](QMouseEvent *e) { capture.onHookMouse(e); });
    connect(GlobalMouseEvent::instance(), &GlobalMouseEvent::wheelEvent, this,
        [this](QWheelEvent *e) { capture.onHookWheel(e); });
    connect(&recordButton, &QPushButton::clicked, this, [this] { on_start(); });
    connect(&runButton, &QPushButton::clicked, this, [this](bool checked) { on_run(checked); });
    connect(&newFileButton, &QPushButton::clicked, this, [this] { editFileDialog(); });
    connect(&table, &QTableWidget::cellClicked, this, &ScreenRecording::onCellClicked);
    // This handler acts only when the selection has become empty; selecting a row is handled by
    // onCellClicked.
    connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { onSelectionCleared(); });
    connect(&table, &QTableWidget::itemSelectionChanged, this, &ScreenRecording::hideMineMenu);
    connect(&importButton, &QPushButton::clicked, this, &ScreenRecording::importFiles);
    connect(&saveButton, &QPushButton::clicked, this, &ScreenRecording::saveLoopSetting);
    connect(&countdownTimer, &QTimer::timeout, this, &ScreenRecording::onCountdownTick);
}

// Rows ------------------------------------------------------------------------------------

void ScreenRecording::insertRow(int index, const QString &name, const QString &folder, int startNum)
{
    table.insertRow(index);
    table.setItem(index, 0, centredItem(name, name));
    table.setItem(index, 1, centredItem(pagewindows::elidedFolder(folder), folder));
    auto *strip = new OperateWidget;
    // A startNum below -1 stores no property. rowStartNum then reads the missing property as 0,
    // meaning no count is stored.
    if (startNum >= -1)
        strip->setProperty("startNum", startNum);
    // The row is looked up when the action fires, because inserting or removing rows above would
    // leave a captured index pointing at the wrong row.
    connect(strip, &OperateWidget::childe, this, [this, strip](int n) { onRowAction(rowOfStrip(strip), n); });
    table.setCellWidget(index, 2, strip);
    // The selected row moves down with the rows inserted above it.
    if (m_row >= index)
        ++m_row;
}

void ScreenRecording::addFileRow(const QString &path, int startNum)
{
    if (path.isEmpty())
        return;
    // The row names its real file: "a.b.tvmr" is the recording "a.b".
    const QFileInfo info(path);
    // The folder is the path without the file name and with no trailing slash: "/x/y/a.b.tvmr"
    // gives name "a.b" and folder "/x/y".
    insertRow(0, info.completeBaseName(), info.path(), startNum);
}

void ScreenRecording::setRowFolder(int row, const QString &folder)
{
    table.setItem(row, 1, centredItem(pagewindows::elidedFolder(folder), folder));
}

// A linear scan that returns -1 once the strip's row has left the table.
int ScreenRecording::rowOfStrip(QObject *strip) const
{
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.cellWidget(r, 2) == strip)
            return r;
    return -1;
}

QString ScreenRecording::rowName(int row) const
{
    const QTableWidgetItem *item = table.item(row, 0);
    return item ? item->text() : QString();
}

// Reads the tooltip rather than the text, because the text is the elided form of the folder.
QString ScreenRecording::rowFolder(int row) const
{
    const QTableWidgetItem *item = table.item(row, 1);
    return item ? item->toolTip() : QString();
}

QString ScreenRecording::rowFile(int row) const
{
    // For example, name "a" and folder "/x" give "/x/a.tvmr".
    return RecordingRow { rowName(row), rowFolder(row) }.filePath();
}

// Returns 0 when the row has no strip or its strip has no stored count.
int ScreenRecording::rowStartNum(int row) const
{
    const QWidget *strip = table.cellWidget(row, 2);
    return strip ? strip->property("startNum").toInt() : 0;
}

// List file --------------------------------------------------------------------------------

QList<RecordingFileEntry> &ScreenRecording::collectFileList()
{
    QList<RecordingRow> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows << RecordingRow { rowName(r), rowFolder(r), rowStartNum(r) };
    // fileList is replaced on every call and returned by reference.
    fileList = recordinglist::entriesFromRows(rows);
    return fileList;
}

void ScreenRecording::saveFileList()
{
    // The list is collected even when saving is refused, so fileList always matches the table.
    collectFileList();
    // When the list file could not be read or moved aside, it stays where it is and nothing is
    // written over it.
    if (!m_listReplaceable) {
        qCWarning(lcRecorder) << "the recording list could not be read or moved aside; not saved over";
        return;
    }
    QString error;
    if (!recordinglist::save(MyDefine::recordingListPath(), recordinglist::toBytes(fileList), &error))
        qCWarning(lcRecorder) << "无法打开文件以进行写入:" << error;
}

void ScreenRecording::loadFileList()
{
    const recordinglist::ListRead read = recordinglist::read(MyDefine::recordingListPath());
    fileList = read.entries;
    // Once false, this stays false for the page's lifetime, because nothing in this file sets it
    // back.
    m_listReplaceable = read.mayReplace;
    if (!read.error.isEmpty())
        qCWarning(lcRecorder) << "无法打开文件以读取内容:" << read.error;
    if (!read.keptAside.isEmpty())
        qCWarning(lcRecorder) << "the unreadable recording list was kept as" << read.keptAside;
}

// Selection and loop setting --------------------------------------------------------------

void ScreenRecording::onCellClicked(int row, int)
{
    hideMineMenu();
    m_row = row;
    // m_startNum is reset on every click and on every cleared selection.
    m_startNum = -1;
    showSelectedRow();
}

void ScreenRecording::onSelectionCleared()
{
    hideMineMenu();
    if (table.selectionModel()->hasSelection())
        return;
    m_row = -1;
    m_startNum = -1;
    selectedLabel.setText(QStringLiteral("当前选中录制文件："));
    showSelectedRow();
}

void ScreenRecording::showSelectedRow()
{
    unsavedDot.hide();
    // An out-of-range m_row, for example after its row was removed, is treated as no selection:
    // the paths are cleared and the loop controls are hidden.
    if (m_row < 0 || m_row >= table.rowCount()) {
        m_row = -1;
        endlessBox.setChecked(false);
        {
            const QSignalBlocker block(loopSpin);
            loopSpin.setValue(loopSpin.minimum());
        }
        playPath.clear();
        recordPath.clear();
        for (QWidget *w :
            std::initializer_list<QWidget *> { &saveButton, &loopLabel, &loopSpin, &endlessBox })
            w->hide();
        return;
    }
    for (QWidget *w : std::initializer_list<QWidget *> { &saveButton, &loopLabel, &loopSpin, &endlessBox })
        w->show();
    selectedLabel.setText(QStringLiteral("当前选中录制文件：") + rowName(m_row));
    const int n = rowStartNum(m_row);
    {
        const QSignalBlocker block(loopSpin);
        // The stored count maps to the controls like this: -1 checks endless and puts the spin at
        // its minimum; 0, meaning none stored, shows 1 through qBound; 5 shows 5. setChecked does
        // not emit clicked, so only the spin box needs blocking.
        endlessBox.setChecked(n == -1);
        loopSpin.setValue(n == -1 ? loopSpin.minimum() : qBound(1, n, 999999));
    }
    // Both playback and recording target the selected row's file.
    playPath = recordPath = rowFile(m_row);
    unsavedDot.hide();
}

void ScreenRecording::onLoopSettingEdited()
{
    if (m_row < 0 || m_row >= table.rowCount())
        return;
    int n = rowStartNum(m_row);
    // A row with no usable count gets 1, which is also stored on its strip, so the comparison
    // below always has a real count to compare against.
    if (n == 0 || n < -1) {
        n = 1;
        table.cellWidget(m_row, 2)->setProperty("startNum", 1);
    }
    // For example, with 3 stored and endless unchecked, the dot shows only if the spin no longer
    // shows 3. Checking endless shows it unless -1 is stored.
    const bool differs = endlessBox.isChecked() ? n != -1 : (n == -1 || loopSpin.value() != n);
    unsavedDot.setVisible(differs);
}

void ScreenRecording::saveLoopSetting()
{
    unsavedDot.hide();
    if (m_row < 0 || m_row >= table.rowCount())
        return;
    // Only the strip's property changes here; the list file is written when saveFileList runs.
    table.cellWidget(m_row, 2)->setProperty("startNum", endlessBox.isChecked() ? -1 : loopSpin.value());
}

// Captions, account menu and the window list -------------------------------------------------

QString ScreenRecording::hotKeyText(int slot) const
{
    // A slot indexes settings->hotKeys; keyText is a fixed-size field read up to its size.
    const HotKeyData &k = settings->hotKeys[slot];
    return MyDefine::fieldText(k.keyText, sizeof k.keyText);
}

void ScreenRecording::updateHotKeyTexts()
{
    // Slot 1 captions the record button and slot 2 the run button. A key with a modifier gets a
    // 240-pixel button, otherwise 200.
    recordButton.setText(QStringLiteral("开始录制(") + hotKeyText(1) + ')');
    recordButton.setFixedSize(settings->hotKeys[1].modifier ? 240 : 200, 40);
    runButton.setText(QStringLiteral("运行录制文件(") + hotKeyText(2) + ')');
    runButton.setFixedSize(settings->hotKeys[2].modifier ? 240 : 200, 40);
}

void ScreenRecording::hideMineMenu()
{
    if (userState && userState->menu)
        userState->menu->hide();
}

QWidget *ScreenRecording::mainWindow() const
{
    return shell::mainWindow(windows);
}

// Returns null when the window list is missing or empty, or when its ball entry is not a sphere.
sphere *ScreenRecording::ball() const
{
    if (!windows || windows->isEmpty())
        return nullptr;
    return qobject_cast<sphere *>(windows->at(shell::kBallIndex).data());
}

int ScreenRecording::currentOperation() const
{
    return shell::currentOperation(windows);
}

void ScreenRecording::setCurrentOperation(int value)
{
    shell::setCurrentOperation(windows, value);
}

void ScreenRecording::minimiseWindows()
{
    pagewindows::minimise(windows);
}

void ScreenRecording::restoreWindows()
{
    pagewindows::restore(windows);
}

void ScreenRecording::runModal(QDialog &dialog)
{
    pagewindows::runModal(dialog, this, windows);
}

void ScreenRecording::showPrompt(const QString &text)
{
    MyPrompt prompt(text, false, this);
    runModal(prompt);
}

void ScreenRecording::showNotice(const QString &text)
{
    pagewindows::showNotice(text, this, windows);
}

void ScreenRecording::sendUsageReport(int kind, int count)
{
    // The user id is 0 without a user state. Nothing is sent when no usageReport callback is set.
    // The start is the startTime member.
    const int uid = userState ? userState->userId : 0;
    if (usageReport)
        usageReport(kind, startTime, uid, count);
}

QList<EditMouseRecording *> ScreenRecording::openEditors() const
{
    QList<EditMouseRecording *> editors;
    if (!windows)
        return editors;
    // qobject_cast yields null for windows that are not editors and for cleared pointers, so those
    // are skipped.
    for (int i = shell::kMainWindowIndex + 1; i < windows->size(); ++i)
        if (auto *editor = qobject_cast<EditMouseRecording *>(windows->at(i).data()))
            editors << editor;
    return editors;
}

// An empty path never matches. Both paths are made absolute after their separators are normalised,
// so "C:\r\a.tvmr" and "C:/r/a.tvmr" compare equal. The comparison is of path strings only.
bool ScreenRecording::sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return QFileInfo(QDir::fromNativeSeparators(a)).absoluteFilePath()
        == QFileInfo(QDir::fromNativeSeparators(b)).absoluteFilePath();
}

bool ScreenRecording::editorShows(const QString &file) const
{
    for (EditMouseRecording *editor : openEditors())
        if (sameFile(editor->path, file))
            return true;
    return false;
}

// Editors opened after this call do not receive the caption here.
void ScreenRecording::setRunCaptions(const QString &text)
{
    runButton.setText(text);
    for (EditMouseRecording *editor : openEditors())
        editor->setRunCaption(text);
}
