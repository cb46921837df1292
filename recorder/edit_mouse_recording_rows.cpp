// The recording editor's rows: building them, editing an event through its row, deleting rows
// one by one or ticked in batch mode, undo and redo of deletions, "清空" and renaming.
#include "recorder/edit_mouse_recording.h"

#include "recorder/row_dialogs.h"
#include "widgets/dialog_frame.h"
#include "widgets/icon_cell.h"
#include "widgets/prompt_dialog.h"
#include "widgets/row_strips.h"
#include "widgets/style_sheets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Action names stored in a row's ActionRole. The code tells wait, wheel and point rows apart by
// comparing against these, so they must match the text RowContent puts there.
const QString kWait = QStringLiteral("等待");
const QString kWheel = QStringLiteral("滚轮");
// A point event named kMove gets an unpadded action cell. Every other point event name is padded,
// as RowContent::event sets it.
const QString kMove = QStringLiteral("移动");
// Wait rows use the first icon; every event row, wheel included, uses the mouse icon.
const QString kWaitIcon = QStringLiteral(":/operate/photo/operate/sleep.png");
const QString kMouseIcon = QStringLiteral(":/operate/photo/operate/mouse.png");
// The action cell's sheet when its row is not selected. onSelectionChanged and materialise swap it
// for kSelectedCellSheet, which differs only in the red text colour.
const QString kCellSheet = QStringLiteral(
    "QWidget{background-color: transparent;font: 14px \"黑体\";color: #353D61;border: none;}");
const QString kSelectedCellSheet = QStringLiteral(
    "QWidget{background-color: transparent;font: 14px \"黑体\";color: #ff0000;border: none;}");

// The item is created without a parent; table.setItem in fillRow gives ownership to the table.
QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Each range is expanded into single row numbers. The set merges rows that appear in several
// ranges, so each row is handled once per selection change.
QSet<int> rowsOf(const QItemSelection &selection)
{
    QSet<int> rows;
    for (const QItemSelectionRange &range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.insert(r);
    return rows;
}

// Writes "(x,y)", the shape MyDefine::parsePointText reads back in onRowAction and
// applyRowToEvent. For example, x 12 and y 340 give "(12,340)".
QString pointText(const MouseEventRecord &e)
{
    return QStringLiteral("(%1,%2)").arg(e.x).arg(e.y);
}

// The holder of a batch-mode check box: a centred box, reachable through the property "data".
QWidget *checkCell()
{
    // The box is stored as a QObject pointer in the holder's "data" property so tickBox can find
    // it with qobject_cast. The stretches on both sides centre it.
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QCheckBox;
    box->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::CheckBox));
    layout->addStretch();
    layout->addWidget(box);
    layout->addStretch();
    holder->setProperty("data", QVariant::fromValue<QObject *>(box));
    return holder;
}

} // namespace

// Everything fillRow stores in a row's number item, from which materialise later builds the row's
// widgets.
struct EditMouseRecording::RowContent
{
    QString action;
    QString icon;
    QString param;
    QString delay;
    int data = 0; // 1 for a point event
    // True makes materialise give the action cell a 25-pixel left padding.
    bool padded = false;

    // A wait row shows the event's whole delay as its parameter and "0" in the delay column.
    static RowContent wait(const MouseEventRecord &e)
    {
        return { kWait, kWaitIcon, QString::number(e.delay), QStringLiteral("0"), 0, false };
    }
    // shownDelay is 0 when a wait row above carries the delay, otherwise e.delay. Wheel rows keep
    // data 0, so onRowAction offers them only the time dialog.
    static RowContent event(const MouseEventRecord &e, int shownDelay)
    {
        if (e.code == WheelEvent)
            return { kWheel, kMouseIcon, QString::number(e.wheelDelta), QString::number(shownDelay), 0,
                false };
        const QString name = MyDefine::eventName(e.code);
        // data 1 marks a point row, which gets the MouseSet dialog.
        return { name, kMouseIcon, pointText(e), QString::number(shownDelay), 1, name != kMove };
    }
};

// Looking at rows -----------------------------------------------------------------------------

// What a row shows is kept in its number cell; the widgets of a row (action cell, strip and, in
// batch mode, check box) are made when the row comes into view: a table of thousands of rows
// with widgets in every row builds and scrolls slowly.
namespace {
// Roles start at Qt::UserRole so they cannot clash with the item's display roles. RestoredRole is
// only a temporary marker used inside restoreBatch.
enum RowRole {
    ListIndexRole = Qt::UserRole,
    DataRole,
    ActionRole,
    IconRole,
    PaddedRole,
    RestoredRole,
};
} // namespace

QTableWidgetItem *EditMouseRecording::numberItem(int row) const
{
    // The number item sits in column 0, or column 1 in batch mode, so every role lookup goes
    // through columnOffset.
    return table.item(row, columnOffset());
}

int EditMouseRecording::listIndexAt(int row) const
{
    const QTableWidgetItem *item = numberItem(row);
    // Returns -1 when the row has no item, for example a row out of range.
    return item ? item->data(ListIndexRole).toInt() : -1;
}

void EditMouseRecording::setListIndexAt(int row, int index)
{
    // The strip keeps its own copy of the index, so both places are written to stay in step.
    if (QTableWidgetItem *item = numberItem(row))
        item->setData(ListIndexRole, index);
    if (QWidget *strip = table.cellWidget(row, 4 + columnOffset()))
        strip->setProperty("listIndex", index);
}

// The strip column doubles as the "already made" marker. A row with a strip returns at once, so
// calling this again on shown rows is cheap.
void EditMouseRecording::materialise(int row)
{
    const int o = columnOffset();
    const QTableWidgetItem *item = numberItem(row);
    if (!item || table.cellWidget(row, 4 + o))
        return;
    // In batch mode the check box is made together with the other widgets, so tickBox finds one
    // only on rows that have been in view.
    if (o)
        table.setCellWidget(row, 0, checkCell());
    auto *cell = new MyTableWidgetItem(item->data(ActionRole).toString(), item->data(IconRole).toString());
    if (item->data(PaddedRole).toBool())
        cell->setPaddingWidths(25, 0);
    // Selection restyling in onSelectionChanged only reaches cells that exist. A row selected
    // before it was made is coloured here instead.
    if (table.selectionModel()->isRowSelected(row, QModelIndex()))
        cell->setStyleSheet(kSelectedCellSheet);
    table.setCellWidget(row, 1 + o, cell);
    // The strip's "data" property (1 for a point event) decides which dialog onRowAction opens.
    auto *strip = new OperateWidget1(0);
    strip->setProperty("data", item->data(DataRole).toInt());
    strip->setProperty("listIndex", item->data(ListIndexRole).toInt());
    // The strip, not the row number, is captured, because deletions and undo shift rows.
    // onRowAction looks up the current row with rowOf.
    connect(strip, &RowStrip::childe, this, [this, strip](int n) { onRowAction(strip, n); });
    table.setCellWidget(row, 4 + o, strip);
}

void EditMouseRecording::materialiseVisible()
{
    const int rows = table.rowCount();
    if (rows == 0)
        return;
    // Scrolling makes the rows it brings into view before they are painted; one row beyond
    // each edge covers a row cut by the edge.
    constexpr int kMargin = 1;
    // rowAt gives -1 where no row lies at that height. first is -1 only when the top edge has no
    // row.
    int first = table.rowAt(0);
    int last = table.rowAt(table.viewport()->height() - 1);
    first = first < 0 ? 0 : first;
    // When the rows end above the viewport's bottom, up to 40 rows past the first are made. For
    // example, with 10 rows, first 0 and last -1 give last = min(9, 40) = 9.
    last = last < 0 ? qMin(rows - 1, first + 40) : last;
    for (int r = qMax(0, first - kMargin); r <= qMin(rows - 1, last + kMargin); ++r)
        materialise(r);
}

QWidget *EditMouseRecording::stripAt(int row)
{
    materialise(row);
    return table.cellWidget(row, 4 + columnOffset());
}

// A linear scan. It returns -1 when the strip's row was removed or the strip was never placed.
int EditMouseRecording::rowOf(const QWidget *strip) const
{
    const int column = 4 + columnOffset();
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.cellWidget(r, column) == strip)
            return r;
    return -1;
}

QString EditMouseRecording::actionAt(int row) const
{
    const QTableWidgetItem *item = numberItem(row);
    return item ? item->data(ActionRole).toString() : QString();
}

QString EditMouseRecording::cellText(int row, int column) const
{
    // The caller's column is in the normal layout; the batch-mode offset is added here.
    const QTableWidgetItem *item = table.item(row, column + columnOffset());
    return item ? item->text() : QString();
}

QCheckBox *EditMouseRecording::checkBoxAt(int row)
{
    // Outside batch mode there is no check-box column, so the result is null.
    if (!inBatchMode())
        return nullptr;
    materialise(row);
    return tickBox(row);
}

QCheckBox *EditMouseRecording::tickBox(int row) const
{
    // Does not call materialise, so rows never shown give null. deleteCheckedRows relies on this
    // to skip them.
    const QWidget *holder = inBatchMode() ? table.cellWidget(row, 0) : nullptr;
    return holder ? qobject_cast<QCheckBox *>(holder->property("data").value<QObject *>()) : nullptr;
}

// Building rows -------------------------------------------------------------------------------

void EditMouseRecording::insertRow(int at, const RowContent &c, int listIndex)
{
    table.insertRow(at);
    fillRow(at, c, listIndex);
}

void EditMouseRecording::fillRow(int at, const RowContent &c, int listIndex)
{
    const int o = columnOffset();
    // The number text is only display; what the row stands for lives in the roles. The action and
    // strip columns stay empty until materialise.
    QTableWidgetItem *number = centred(QString::number(at + 1));
    number->setData(ListIndexRole, listIndex);
    number->setData(DataRole, c.data);
    number->setData(ActionRole, c.action);
    number->setData(IconRole, c.icon);
    number->setData(PaddedRole, c.padded);
    table.setItem(at, o, number);
    table.setItem(at, 2 + o, centred(c.param));
    table.setItem(at, 3 + o, centred(c.delay));
}

void EditMouseRecording::appendEventRows(const QVector<QPair<int, Rows>> &page)
{
    // All rows are collected first and added with a single setRowCount, then filled.
    QVector<QPair<RowContent, int>> contents;
    contents.reserve(2 * page.size());
    for (const auto &[index, rows] : page) {
        // Indices outside the events list are skipped without a row.
        if (index < 0 || index >= events.size())
            continue;
        const MouseEventRecord &e = events[index];
        // An event with a wait row gets it directly above its event row, both carrying the same
        // list index. Rows lets a page add only one of the two.
        const bool wait = recedit::hasWaitRow(e, settings->fixedDelayMs);
        if (wait && rows != Rows::EventOnly)
            contents.append({ RowContent::wait(e), index });
        if (rows != Rows::WaitOnly)
            contents.append({ RowContent::event(e, wait ? 0 : e.delay), index });
    }
    const int first = table.rowCount();
    table.setRowCount(first + contents.size());
    for (int k = 0; k < contents.size(); ++k)
        fillRow(first + k, contents[k].first, contents[k].second);
    // The new rows have no widgets yet; those now in view are made here.
    materialiseVisible();
}

void EditMouseRecording::setNumber(int row, int number)
{
    // Only the shown number changes; the roles stay as they are.
    if (QTableWidgetItem *item = table.item(row, columnOffset()))
        item->setText(QString::number(number));
}

void EditMouseRecording::renumber(int from)
{
    // Row r shows r + 1 from the given row to the end.
    for (int r = from; r < table.rowCount(); ++r)
        setNumber(r, r + 1);
}

// Editing -------------------------------------------------------------------------------------

void EditMouseRecording::onRowAction(QWidget *strip, int n)
{
    // The row is looked up on each press, since the strip may have moved.
    const int row = rowOf(strip);
    if (row < 0)
        return;
    // In batch mode any strip button only toggles the row's tick.
    if (inBatchMode()) {
        toggleChecked(row);
        return;
    }
    // The dialog's signal may arrive after the strip is gone. The guard then turns the handler
    // into a no-op, and the handler looks the row up again.
    const QPointer<QWidget> guard(strip);
    if (n == 1 && strip->property("data").toInt() == 1) {
        MouseSet dialog(windowList, QStringLiteral("提示"));
        MouseSetData data;
        // The dialog starts from the row's shown point and delay, and from the jitter values kept
        // in the settings.
        data.point = MyDefine::parsePointText(cellText(row, 2));
        data.jitter = settings->editorJitterOn != 0;
        data.jitterX = settings->editorJitterXpx;
        data.jitterY = settings->editorJitterYpx;
        // This is the shown delay, which excludes any wait shown above for the same event.
        data.delay = cellText(row, 3).toInt();
        dialog.setData(data);
        connect(&dialog, &MouseSet::mouseSignalse, this, [this, guard](const MouseSetData &d) {
            if (guard)
                onEventEdited(guard, d);
        });
        runRowDialog(dialog);
    } else if (n == 1) {
        EditSet dialog(QStringLiteral("提示"));
        dialog.setTime(cellText(row, actionAt(row) == kWait ? 2 : 3).toInt());
        connect(&dialog, &EditSet::timeSignalse, this, [this, guard](int time) {
            if (guard)
                onWaitEdited(guard, time);
        });
        runRowDialog(dialog);
    } else if (n == 2) {
        MyPrompt prompt(QStringLiteral("确认删除该动作吗"), false);
        connect(&prompt, &MyPrompt::OKSignalse, this, [this, guard] {
            if (guard)
                deleteRowConfirmed(guard);
        });
        runRowDialog(prompt);
        // The count label is refreshed after the prompt returns, whether or not the deletion was
        // confirmed.
        updateCountLabel();
    }
}

void EditMouseRecording::onWaitEdited(QWidget *strip, int time)
{
    const int row = rowOf(strip);
    if (row < 0)
        return;
    // The column numbers here are those of the normal layout.
    table.item(row, actionAt(row) == kWait ? 2 : 3)->setText(QString::number(time));
    applyRowToEvent(row);
}

void EditMouseRecording::onEventEdited(QWidget *strip, const MouseSetData &d)
{
    const int row = rowOf(strip);
    if (row < 0)
        return;
    table.item(row, 2)->setText(QStringLiteral("(%1,%2)").arg(d.point.x()).arg(d.point.y()));
    table.item(row, 3)->setText(QString::number(d.delay));
    // The dialog's jitter choice is kept in the settings and becomes the start value the next time
    // MouseSet opens.
    settings->editorJitterOn = d.jitter ? 1 : 0;
    settings->editorJitterXpx = d.jitterX;
    settings->editorJitterYpx = d.jitterY;
    applyRowToEvent(row);
}

void EditMouseRecording::applyRowToEvent(int row)
{
    // A row whose list index is outside the events list changes nothing, not even m_edited.
    const int index = listIndexAt(row);
    // A row shown again by a search may name an event a save has since removed.
    if (index < 0 || index >= events.size())
        return;
    MouseEventRecord &e = events[index];
    const QString action = actionAt(row);
    // The wait shown above the row belongs to the same event only then.
    int before = 0;
    if (action != kWait && row > 0 && actionAt(row - 1) == kWait && listIndexAt(row - 1) == index)
        before = cellText(row - 1, 2).toInt();
    if (action == kWait) {
        // Editing a wait row sets the event's whole delay to the wait value.
        e.delay = cellText(row, 2).toInt();
    } else if (action == kWheel) {
        e.delay = cellText(row, 3).toInt() + before;
    } else {
        // The code stays the event's own: the row's name cannot change it, and an unknown code
        // (shown as "未知") must not become -1.
        e.delay = cellText(row, 3).toInt() + before;
        const QPoint p = MyDefine::parsePointText(cellText(row, 2));
        e.x = p.x();
        e.y = p.y();
    }
    // Marks the editor as changed since the last save.
    m_edited = true;
}

// Deleting, undo and redo ---------------------------------------------------------------------

void EditMouseRecording::removeRowRecorded(int row, RemovalBatch &batch)
{
    // Records enough to rebuild the row later: the event index, its kind, the wait length as shown
    // and the row it sat in. The events list itself is not touched here.
    RemovedRow entry;
    entry.eventIndex = listIndexAt(row);
    if (actionAt(row) == kWait) {
        entry.kind = RemovedRow::Wait;
        entry.waitMs = cellText(row, 2).toInt();
    } else {
        entry.kind = RemovedRow::Event;
    }
    // This is the row in the table as it is at this moment. Later removals in the same batch see a
    // table already shortened, which is why restoreBatch replays entries backwards.
    entry.row = row;
    table.removeRow(row);
    batch << entry;
}

void EditMouseRecording::pushBatch(const RemovalBatch &batch)
{
    undoStack << batch;
    // A new deletion drops every redo step, since those steps were recorded against an older
    // table.
    redoStack.clear();
    refreshUndoButtons();
}

void EditMouseRecording::refreshUndoButtons()
{
    undoButton.setEnabled(!undoStack.isEmpty());
    redoButton.setEnabled(!redoStack.isEmpty());
}

void EditMouseRecording::deleteRowConfirmed(QWidget *strip)
{
    const int row = rowOf(strip);
    if (row < 0)
        return;
    // Makes the next onSelectionChanged return before it restyles deselected rows.
    skipDeselect = true;
    RemovalBatch batch;
    removeRowRecorded(row, batch);
    pushBatch(batch);
    // Each following number drops by one. For example, after row 5 is removed, the row that showed
    // "7" now sits at row 5 and shows "6".
    for (int r = row; r < table.rowCount(); ++r)
        setNumber(r, cellText(r, 0).toInt() - 1);
    materialiseVisible();
}

void EditMouseRecording::deleteCheckedRows()
{
    RemovalBatch batch;
    skipDeselect = true;
    // r advances only when nothing was removed, because a removal moves the next row into r.
    for (int r = 0; r < table.rowCount();) {
        // Rows never shown have no box and cannot be ticked.
        QCheckBox *box = tickBox(r);
        if (box && box->isChecked())
            removeRowRecorded(r, batch);
        else
            ++r;
    }
    pushBatch(batch);
    updateCountLabel();
    // Numbers are rewritten from the top, as several gaps may have opened.
    renumber();
    materialiseVisible();
}

void EditMouseRecording::clearRows()
{
    // Every event goes, those of pages not built yet too, as one deletion that undo brings back:
    // what a save writes is what the table shows. The emptied table must not page them in.
    const QSignalBlocker paging(table.verticalScrollBar());
    RemovalBatch batch;
    skipDeselect = true;
    // The list indices of the rows shown, so that events never paged in can be recorded separately
    // below.
    QSet<int> shown;
    while (table.rowCount() > 0) {
        shown.insert(listIndexAt(0));
        removeRowRecorded(0, batch);
    }
    for (int i = 0; i < events.size(); ++i) {
        if (shown.contains(i))
            continue;
        if (recedit::hasWaitRow(events[i], settings->fixedDelayMs))
            batch << RemovedRow { RemovedRow::Wait, i, -1, events[i].delay };
        batch << RemovedRow { RemovedRow::Event, i, -1, 0 };
    }
    pushBatch(batch);
    materialiseVisible();
}

void EditMouseRecording::restoreBatch(const RemovalBatch &batch)
{
    // The number of event rows inserted, each marked with RestoredRole for the second pass.
    int restored = 0;
    // Entries are replayed backwards so each row goes back where it was. For example, rows 2 and 3
    // deleted together are recorded as row 2 twice; reversed, old row 3 goes in at 2, then old row
    // 2 goes in at 2 and pushes it to 3.
    for (int k = batch.size() - 1; k >= 0; --k) {
        const RemovedRow &entry = batch[k];
        if (entry.row < 0 || entry.eventIndex < 0 || entry.eventIndex >= events.size())
            continue;
        const MouseEventRecord &e = events[entry.eventIndex];
        // A row recorded past the current end is appended instead.
        const int at = qMin(entry.row, table.rowCount());
        if (entry.kind == RemovedRow::Wait) {
            RowContent c = RowContent::wait(e);
            // The wait shows the length recorded at deletion, not the event's current delay.
            c.param = QString::number(entry.waitMs);
            insertRow(at, c, entry.eventIndex);
        } else {
            // The event row first shows its full delay. It is corrected below once every wait row
            // is back in place.
            insertRow(at, RowContent::event(e, e.delay), entry.eventIndex);
            numberItem(at)->setData(RestoredRole, true);
            ++restored;
        }
    }
    // An event row shows its own delay less the wait shown above it for the same event.
    for (int r = 0; r < table.rowCount() && restored > 0; ++r) {
        QTableWidgetItem *number = numberItem(r);
        if (!number->data(RestoredRole).toBool())
            continue;
        number->setData(RestoredRole, QVariant());
        --restored;
        const int index = listIndexAt(r);
        int shown = events[index].delay;
        if (r > 0 && actionAt(r - 1) == kWait && listIndexAt(r - 1) == index)
            shown -= cellText(r - 1, 2).toInt();
        table.item(r, 3 + columnOffset())->setText(QString::number(shown));
    }
}

void EditMouseRecording::undo()
{
    if (undoStack.isEmpty()) {
        undoButton.setEnabled(false);
        return;
    }
    const RemovalBatch batch = undoStack.takeLast();
    // The blocker keeps scroll-bar signals, emitted while rows are inserted, from paging in more
    // events.
    const QSignalBlocker paging(table.verticalScrollBar());
    restoreBatch(batch);
    // Inserted rows took their numbers at insertion time, so all numbers are rewritten.
    renumber();
    materialiseVisible();
    redoStack << batch;
    refreshUndoButtons();
}

void EditMouseRecording::redo()
{
    if (redoStack.isEmpty()) {
        redoButton.setEnabled(false);
        return;
    }
    // A copy, so the rows found below can be written back into its entries before it returns to
    // the undo stack.
    RemovalBatch batch = redoStack.takeLast();
    const QSignalBlocker paging(table.verticalScrollBar());
    skipDeselect = true;
    // Entries are replayed in the order they were recorded, so each recorded row number matches
    // the table as it was shortened.
    for (RemovedRow &entry : batch) {
        int row = entry.row;
        if (row < 0) {
            // An event that was not shown when it was deleted may have been paged in since.
            for (int r = table.rowCount() - 1; r >= 0; --r) {
                if (listIndexAt(r) == entry.eventIndex
                    && (actionAt(r) == kWait) == (entry.kind == RemovedRow::Wait)) {
                    row = r;
                    break;
                }
            }
        }
        // An entry whose row cannot be found removes nothing.
        if (row < 0 || row >= table.rowCount())
            continue;
        table.removeRow(row);
        // The row actually removed is kept, so a later undo reinserts it there.
        entry.row = row;
    }
    renumber();
    materialiseVisible();
    undoStack << batch;
    refreshUndoButtons();
}

// Batch mode and selection --------------------------------------------------------------------

void EditMouseRecording::toggleBatchMode()
{
    const QStringList headers { QStringLiteral("序号"), QStringLiteral("动作"), QStringLiteral("参数"),
        QStringLiteral("延时数据（毫秒）"), QStringLiteral("操作") };
    if (!inBatchMode()) {
        // The new column 0 moves every other column one to the right. inBatchMode then reads true,
        // as the table has 6 columns.
        table.insertColumn(0);
        for (int r = 0; r < table.rowCount(); ++r)
            if (table.cellWidget(r, 5))
                table.setCellWidget(r, 0, checkCell());
        batchButton.hide();
        clearButton.hide();
        cancelButton.show();
        deleteButton.show();
        table.setHorizontalHeaderLabels(QStringList { QStringLiteral("选择") } + headers);
        table.setColumnWidth(0, 40);
        // The four text columns share what is left after the 40-pixel box and 83-pixel strip
        // columns. For example, a width of 950 gives (950 - 150) / 4 = 200 each.
        for (int c = 1; c <= 4; ++c)
            table.setColumnWidth(c, (table.width() - 150) / 4);
        table.setColumnWidth(5, 83);
        materialiseVisible();
        return;
    }
    for (int r = 0; r < table.rowCount(); ++r)
        if (QWidget *holder = table.cellWidget(r, 0)) {
            table.removeCellWidget(r, 0);
            // deleteLater rather than delete, as the holder may still be in use by the event being
            // handled.
            holder->deleteLater();
        }
    for (int r = 0; r < table.rowCount(); ++r)
        if (QTableWidgetItem *item = table.item(r, 1))
            item->setText(QString::number(r + 1));
    table.removeColumn(0);
    batchButton.show();
    clearButton.show();
    cancelButton.hide();
    deleteButton.hide();
    table.setHorizontalHeaderLabels(headers);
    for (int c = 0; c < 4; ++c)
        table.setColumnWidth(c, (table.width() - 100) / 4);
    table.setColumnWidth(4, 83);
    materialiseVisible();
}

void EditMouseRecording::toggleChecked(int row)
{
    // Does nothing outside batch mode.
    if (QCheckBox *box = checkBoxAt(row))
        box->setChecked(!box->isChecked());
}

void EditMouseRecording::onCellClicked(int row, int)
{
    // A click that selected the row has ticked it already (the selection changes on the press,
    // the click comes with the release); toggling again would undo the tick.
    const bool ticked = row == m_tickedBySelection;
    m_tickedBySelection = -1;
    if (inBatchMode() && !ticked)
        toggleChecked(row);
}

void EditMouseRecording::onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The action cell's column in the current layout.
    const int c = 1 + columnOffset();
    m_tickedBySelection = -1;
    for (int r : rowsOf(selected)) {
        if (QWidget *cell = table.cellWidget(r, c))
            cell->setStyleSheet(kSelectedCellSheet);
        // In batch mode, selecting a row also toggles its tick. Only the last row handled is
        // remembered for onCellClicked.
        if (inBatchMode()) {
            toggleChecked(r);
            m_tickedBySelection = r;
        }
    }
    // A one-shot flag set by deletions and redo: it is cleared here, and the deselected rows are
    // left unstyled.
    if (skipDeselect) {
        skipDeselect = false;
        return;
    }
    for (int r : rowsOf(deselected)) {
        if (QWidget *cell = table.cellWidget(r, c))
            cell->setStyleSheet(kCellSheet);
        else
            qDebug() << "void EditMouseRecording::setConnect():获取MyTableWidgetItem地址错误： " << r;
    }
}

// Renaming ------------------------------------------------------------------------------------

void EditMouseRecording::renameRecording()
{
    BaseDialog dialog(QStringLiteral("名字编辑"));
    dialog.setWindowFlags(dialog.windowFlags() | Qt::FramelessWindowHint);
    dialog.setStyleSheet(
        QStringLiteral("QWidget{background-color: #eeeeee;border: 0px;border-radius: 6px;font: "
                       "16px \"黑体\";color: rgb(93, 100, 129);}"));
    // The line edit is handed to the layout on the dialog's content widget, which then owns it.
    auto *layout = new QVBoxLayout(&dialog.content);
    layout->setContentsMargins(20, 10, 20, 10);
    auto *edit = new QLineEdit(nameLabel.text());
    edit->setFixedHeight(40);
    edit->setStyleSheet(
        QStringLiteral("QWidget{background-color: #ffffff;border: 1px;border-radius: 6px;font: "
                       "16px \"黑体\";color: rgb(93, 100, 129);}"));
    layout->addWidget(edit);
    dialog.setContentSize(300, 100);
    // The dialog stays open until applyRename accepts the name. The dialog as the connection's
    // context ends the connection when it is destroyed.
    connect(&dialog.okButton, &QPushButton::clicked, &dialog, [this, edit, &dialog] {
        if (applyRename(edit->text()))
            dialog.hide();
    });
    connect(&dialog.cancelButton, &QPushButton::clicked, &dialog, &QWidget::hide);
    runRowDialog(dialog);
}

bool EditMouseRecording::applyRename(const QString &name)
{
    // A non-empty result rejects the name, and that same text is shown to the user.
    const QString problem = recedit::renameProblem(name);
    if (!problem.isEmpty()) {
        MyPrompt prompt(problem, false);
        runRowDialog(prompt);
        return false;
    }
    // Only the label changes here; nothing on disk is renamed by this method.
    nameLabel.setText(name);
    return true;
}
