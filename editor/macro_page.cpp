/*
 * Builds the macro page, a table of macro files loaded at construction. Each row has a name, an
 * elided folder and a MacroRowStrip holding the full path. The selection is kept as a guarded
 * pointer to a strip, and row numbers are looked up through rowOfStrip each time, so they stay
 * right when rows are inserted at the top or removed. A strip's signal carries an operation number
 * that onRowOperate dispatches to modify, delete, open folder or edit, and the list is written
 * after the modal dialogs return. The destructor saves the list and ends a running run.
 */
#include "editor/macro_page.h"

#include "editor/edit_macro.h"

#include "editor/macro_page_log.h"
#include "engine/macro_runner.h"
#include "platform/shell.h"
#include "widgets/page_windows.h"
#include "widgets/prompt_dialog.h"
#include "widgets/status_ball.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace {

constexpr unsigned long kEndWaitMs = 2000;
const QString kSelectedCaption = QStringLiteral("当前选中宏文件：");

const char *const kTableSheet
    = "QHeaderView::section{background-color: #F9F9F9;font: 16px \"黑体\";color: rgb(93, 100, 129);"
      "border: 0px;border-bottom: 1px solid #eeeeee;}"
      "QTableWidget{gridline-color: #ffffff;outline: none;}"
      "QTableWidget::item{background: transparent;font: 14px \"黑体\";color: #353D61;padding: 0px;"
      "border-bottom: 1px solid #eeeeee;}"
      "QTableWidget::item:selected{background-color: #ffffff;color: #0000ff;}"
      "QScrollBar:vertical{width: 16px;background: transparent;}"
      "QScrollBar::handle:vertical{background: #eeeeee;border-radius: 8px;min-height: 20px;}"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height: 0px;}";
const char *const kSmallButtonSheet
    = "QPushButton{font: 16px \"黑体\";color: rgb(93, 100, 129);border: 0px;}";

// setItem takes ownership of the returned item.
QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

macro::macro(SetUpRecord *settings, UserState *userState, WindowList *windows, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_userState(userState)
    , m_windows(windows)
{
    // The form must exist before connecting, because table.selectionModel() is connected. Each
    // loaded row goes on top, so the last file loaded ends first.
    buildForm();
    makeConnections();
    loadMacroList([this](const QString &path) { addFileRow(path); });
    showSelection();
}

macro::~macro()
{
    // The list is written before the run is ended.
    saveMacroList();
    // The page goes with the main window, at the end of the program: the run gets a bounded
    // time to end; one that does not answer deletes itself (and its steps) when it ends.
    if (runner) {
        runner->requestStop();
        if (runner->wait(kEndWaitMs))
            delete runner.data();
        else
            runner->stopAndDelete();
    }
}

void macro::buildForm()
{
    auto *outer = new QHBoxLayout(this);
    auto *panel = new QWidget;
    panel->setFixedSize(760, 480);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(pagewindows::kPanelSheet);
    outer->addWidget(panel);
    auto *layout = new QVBoxLayout(panel);

    auto *top = new QHBoxLayout;
    selectedLabel.setText(kSelectedCaption);
    top->addWidget(&selectedLabel);
    top->addSpacerItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    importButton.setText(QStringLiteral("导入"));
    importButton.setFixedSize(54, 20);
    importButton.setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/inputFile.png")));
    importButton.setStyleSheet(kSmallButtonSheet);
    top->addWidget(&importButton);
    layout->addLayout(top);

    pagewindows::setUpFileTable(table, QStringLiteral("鼠标宏名称"), kTableSheet);
    layout->addWidget(&table);

    auto *bottom = new QHBoxLayout;
    keyButton.setText(QStringLiteral("设置快捷键"));
    keyButton.setFixedSize(110, 24);
    keyButton.setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/setKey.png")));
    keyButton.setIconSize(QSize(21, 18));
    keyButton.setStyleSheet(kSmallButtonSheet);
    bottom->addWidget(&keyButton);
    bottom->addSpacerItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    createButton.setText(QStringLiteral("创建鼠标宏（F10）"));
    createButton.setFixedSize(197, 43);
    createButton.setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/start.png")));
    createButton.setStyleSheet(pagewindows::kFilledButtonSheet);
    bottom->addWidget(&createButton);
    runButton.setText(QStringLiteral("运行宏文件（F11）"));
    runButton.setFixedSize(197, 43);
    runButton.setIcon(QIcon(QStringLiteral(":/homePage/photo/homePage/run.png")));
    runButton.setStyleSheet(pagewindows::kOutlinedButtonSheet);
    bottom->addWidget(&runButton);
    layout->addLayout(bottom);

    // No button takes keyboard focus or acts as an auto-default button, so Enter or Space never
    // presses one through focus.
    for (QPushButton *b : { &importButton, &keyButton, &createButton, &runButton }) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
}

void macro::makeConnections()
{
    connect(&table, &QTableWidget::cellClicked, this, &macro::onCellClicked);
    connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, this, &macro::onSelectionChanged);
    connect(&importButton, &QPushButton::clicked, this, &macro::importFiles);
    connect(&createButton, &QPushButton::clicked, this, &macro::createMacro);
    connect(&runButton, &QPushButton::clicked, this, &macro::runSelected);
}

QString macro::nameOfFile(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const QString ext = QStringLiteral(".tvmc");
    // "/a/Walk.TVMC" gives "Walk", while "x.tvmc.bak" keeps its whole name.
    return file.endsWith(ext, Qt::CaseInsensitive) ? file.left(file.size() - ext.size()) : file;
}

void macro::addFileRow(const QString &path)
{
    if (path.isEmpty())
        return;
    // Rows go in at row 0 and push the others down. The empty items and the strip must exist
    // first, because setRowFile writes through table.item and rowStrip.
    table.insertRow(0);
    table.setItem(0, 0, centredItem(QString()));
    table.setItem(0, 1, centredItem(QString()));
    auto *strip = new MacroRowStrip;
    // The row is looked up when the strip signals, not captured, since rows added above change its
    // index.
    connect(strip, &RowStrip::childe, this, [this, strip](int n) { onRowOperate(rowOfStrip(strip), n); });
    table.setCellWidget(0, 2, strip);
    setRowFile(0, path);
}

void macro::addImportedFiles(const QStringList &files)
{
    for (const QString &file : files)
        addFileRow(file);
}

void macro::setRowFile(int row, const QString &path)
{
    const QString folder = QFileInfo(path).path();
    table.item(row, 0)->setText(nameOfFile(path));
    // Only the elided folder is shown; the full folder is kept in the tooltip, which rowFolder
    // reads back.
    table.item(row, 1)->setText(pagewindows::elidedFolder(folder));
    table.item(row, 1)->setToolTip(folder);
    rowStrip(row)->path = path;
}

QList<MacroListRow> macro::listRows() const
{
    QList<MacroListRow> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.append(MacroListRow { rowName(r), rowPath(r) });
    return rows;
}

bool macro::saveMacroList()
{
    return ::saveMacroList(listRows());
}

QString macro::rowName(int row) const
{
    const QTableWidgetItem *item = table.item(row, 0);
    return item ? item->text() : QString();
}

QString macro::rowPath(int row) const
{
    const MacroRowStrip *strip = rowStrip(row);
    return strip ? strip->path : QString();
}

QString macro::rowFolder(int row) const
{
    const QTableWidgetItem *item = table.item(row, 1);
    return item ? item->toolTip() : QString();
}

MacroRowStrip *macro::rowStrip(int row) const
{
    // Returns null for a cell with no widget or a widget that is not a MacroRowStrip.
    return qobject_cast<MacroRowStrip *>(table.cellWidget(row, 2));
}

int macro::rowOfStrip(const QObject *strip) const
{
    // A null strip skips the loop and gives -1.
    for (int r = 0; strip && r < table.rowCount(); ++r)
        if (table.cellWidget(r, 2) == strip)
            return r;
    return -1;
}

int macro::selectedRow() const
{
    // m_selected becomes null once its strip is deleted with its row, which gives -1.
    return rowOfStrip(m_selected);
}

QString macro::selectedPath() const
{
    return m_selected ? m_selected->path : QString();
}

void macro::select(MacroRowStrip *strip)
{
    m_selected = strip;
    showSelection();
}

void macro::showSelection()
{
    const int row = selectedRow();
    selectedLabel.setText(kSelectedCaption + (row >= 0 ? rowName(row) : QString()));
}

void macro::onCellClicked(int row, int)
{
    hideMineMenu();
    select(rowStrip(row));
}

void macro::onSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    // Only a click selects a file; losing the selection forgets it.
    if (!table.selectionModel()->hasSelection())
        select(nullptr);
}

void macro::onRowOperate(int row, int n)
{
    hideMineMenu();
    MacroRowStrip *strip = rowStrip(row);
    if (!strip)
        return;
    // The operated row becomes current and selected before its operation runs.
    table.setCurrentCell(row, 2);
    select(strip);
    switch (n) {
    case 1:
        openModifyDialog(row);
        saveMacroList();
        break;
    case 2: {
        MyPrompt prompt(QStringLiteral("确认删除") + rowName(row) + QStringLiteral("吗"), true);
        // The strip is guarded because the row may be gone by the time the prompt confirms.
        const QPointer<MacroRowStrip> target(strip);
        connect(&prompt, &MyPrompt::OKSignalse, this, [this, target](int withFile) {
            if (target)
                onDeleteConfirmed(target, withFile);
        });
        runModal(prompt);
        saveMacroList();
        break;
    }
    case 3:
        // The folder comes from the row's tooltip, converted to native separators for the shell.
        if (!platform::shell().openPath(QDir::toNativeSeparators(rowFolder(row))))
            qCWarning(lcMacroPage) << "cannot open the folder" << rowFolder(row);
        break;
    case 4: editRow(strip); break;
    default: break;
    }
}

void macro::onDeleteConfirmed(MacroRowStrip *strip, int n)
{
    // The row is found again, since the table may have changed while the prompt was open.
    const int row = rowOfStrip(strip);
    if (row < 0)
        return;
    // n == 1 removes the file as well. A file that no longer exists is skipped and its row still
    // removed. The owner write bit is added first so a read-only file can be removed.
    if (n == 1) {
        const QString file = strip->path;
        if (QFileInfo::exists(file)) {
            if (!QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner))
                qCWarning(lcMacroPage) << "权限不足" << file;
            // A file that could not be removed keeps its row, so the user can still reach it.
            if (!QFile::remove(file)) {
                qCWarning(lcMacroPage) << "cannot remove" << file;
                showNotice(QStringLiteral("该文件不存在或被修改"));
                return;
            }
        }
    }
    // An editor of the row stays open; it is no longer bound to a row.
    table.removeRow(row);
    // This clears the selection whichever row was selected.
    select(nullptr);
}

QString macro::hotKeyText(int slot) const
{
    if (!m_settings)
        return QString();
    const HotKeyData &k = m_settings->hotKeys[slot];
    // The text is bounded by the field's fixed array size.
    return MyDefine::fieldText(k.keyText, sizeof k.keyText);
}

void macro::updateHotKeyTexts()
{
    if (!m_settings)
        return;
    createButton.setText(QStringLiteral("创建鼠标宏(") + hotKeyText(3) + ')');
    // With a modifier in the key the button is 240 wide, otherwise 200.
    createButton.setFixedSize(m_settings->hotKeys[3].modifier ? 240 : 200, 40);
    // The caption follows whether a run from this page exists.
    setRunCaption(runner != nullptr);
    runButton.setFixedSize(m_settings->hotKeys[4].modifier ? 240 : 200, 40);
    for (EditMacro *editor : openEditorList())
        editor->updateRunButtonText();
}

void macro::setRunCaption(bool running)
{
    runButton.setText(
        (running ? QStringLiteral("正在运行宏(") : QStringLiteral("运行宏文件(")) + hotKeyText(4) + ')');
}

void macro::hideMineMenu()
{
    if (m_userState && m_userState->menu)
        m_userState->menu->hide();
}

sphere *macro::ball() const
{
    if (!m_windows || m_windows->isEmpty())
        return nullptr;
    // Null when the list is empty or its entry at kBallIndex is not a sphere.
    return qobject_cast<sphere *>(m_windows->at(shell::kBallIndex).data());
}

void macro::setBallIdle()
{
    if (sphere *b = ball())
        b->setStatus(sphere::Idle, QStringLiteral("Tavrin鼠标"), 0, 1000);
}

void macro::runModal(QDialog &dialog)
{
    // The dialog is run through pagewindows with this page and the window list.
    pagewindows::runModal(dialog, this, m_windows);
}

void macro::showPrompt(const QString &text)
{
    MyPrompt prompt(text, false, this);
    runModal(prompt);
}

void macro::showNotice(const QString &text, int timeoutMs, QPointer<QDialog> *slot)
{
    pagewindows::showNotice(text, this, m_windows, timeoutMs, slot);
}
