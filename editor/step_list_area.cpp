/*
 * Keeps the editor's steps as Row entries (node, checked, shown) and gives MacroTableItem widgets
 * only to shown rows in or near the viewport, keyed by 0-based position in m_bound and recycled
 * through m_spare. The public calls number rows from 1. Every structural change goes through
 * changed(), which frees the bound widgets and lays out again. layoutRows maps display slots to
 * positions through the cached shownRows list, and beginUpdate/endUpdate hold layout back during
 * batches. A drag registers its source row and floating copy; the copy's signals move the drop
 * marker, scroll at the edges and finally drop the row with moveItem.
 */
#include "editor/step_list_area.h"

#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

// The header takes slot 0, so display index d sits at y = 56 × (d + 1) in the content.
constexpr int kRowHeight = MacroTableItem::kHeight;
constexpr int kAutoScrollMs = 100;
constexpr int kAutoScrollStep = 10;

} // namespace

MyScrollArea::MyScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    setWidget(m_content);
    // The header lives in the content at y 0 and scrolls with the rows.
    m_header = new MacroTableItem(m_content);
    m_marker = new QFrame(m_content);
    m_marker->hide();
    m_autoScroll.setInterval(kAutoScrollMs);
    connect(&m_autoScroll, &QTimer::timeout, this, &MyScrollArea::autoScrollTick);
    // Scrolling lays out again, so widgets are rebound as rows come into view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MyScrollArea::layoutRows);
    layoutRows();
}

MyScrollArea::~MyScrollArea() = default;

void MyScrollArea::appendItem(const MacroDialogNode &node)
{
    // n = count() + 1 means after the last row.
    insertItem(node, count() + 1);
}

void MyScrollArea::insertItem(const MacroDialogNode &node, int n)
{
    // Positions from 1 to count() + 1 are allowed; others are ignored.
    if (n < 1 || n > count() + 1)
        return;
    m_rows.insert(n - 1, Row { node });
    changed();
}

void MyScrollArea::removeItem(int n)
{
    if (n < 1 || n > count())
        return;
    m_rows.removeAt(n - 1);
    changed();
}

void MyScrollArea::removeLast()
{
    removeItem(count());
}

void MyScrollArea::moveItem(int a, int b)
{
    if (a < 1 || a > count() || b < 1 || b > count())
        return;
    // QList::move semantics: on [A, B, C], moveItem(1, 3) gives [B, C, A].
    m_rows.move(a - 1, b - 1);
    changed();
}

void MyScrollArea::refreshRow(int n)
{
    if (MacroTableItem *row = rowWidget(n))
        row->refresh();
}

// Each index is the position at the moment of removal in the shrinking list: with rows 0 and 2
// checked the result is [0, 1].
QList<int> MyScrollArea::removeChecked()
{
    QList<int> removed;
    beginUpdate();
    for (int i = 0; i < m_rows.size();) {
        if (m_rows.at(i).checked) {
            removed << i;
            m_rows.removeAt(i);
            // Lays nothing out while the update is held; endUpdate lays out once.
            changed();
        } else {
            ++i;
        }
    }
    endUpdate();
    return removed;
}

void MyScrollArea::setBatchMode(bool on)
{
    // Clears every check; widgets bound now are updated here, the rest pick the mode up in
    // bindRow.
    m_batch = on;
    for (Row &r : m_rows)
        r.checked = false;
    for (MacroTableItem *row : qAsConst(m_bound))
        row->setCheckable(on);
    layoutRows();
}

bool MyScrollArea::isChecked(int n) const
{
    return n >= 1 && n <= count() && m_rows.at(n - 1).checked;
}

void MyScrollArea::setChecked(int n, bool on)
{
    if (n < 1 || n > count())
        return;
    // Kept in the Row so a widget bound later shows it too.
    m_rows[n - 1].checked = on;
    if (MacroTableItem *row = rowWidget(n))
        row->setChecked(on);
}

void MyScrollArea::setRowShown(int n, bool shown)
{
    if (n < 1 || n > count() || m_rows.at(n - 1).shown == shown)
        return;
    // Hidden rows leave shownRows but keep their positions and numbers.
    m_rows[n - 1].shown = shown;
    changed();
}

bool MyScrollArea::isRowShown(int n) const
{
    return n >= 1 && n <= count() && m_rows.at(n - 1).shown;
}

void MyScrollArea::showAllRows()
{
    beginUpdate();
    for (int n = 1; n <= count(); ++n)
        setRowShown(n, true);
    endUpdate();
}

MacroTableItem *MyScrollArea::ensureRowVisible(int n)
{
    const int d = displayIndexOf(n - 1);
    if (d < 0)
        return nullptr;
    layoutRows();
    // The first row brings the column header along.
    ensureVisible(
        0, kRowHeight * (d + 1) + kRowHeight / 2, 0, kRowHeight / 2 + 1 + (d == 0 ? kRowHeight : 0));
    layoutRows();
    // Null when the row is hidden or has no widget bound.
    return rowWidget(n);
}

MacroTableItem *MyScrollArea::rowWidget(int n) const
{
    return m_bound.value(n - 1, nullptr);
}

void MyScrollArea::endUpdate()
{
    // An endUpdate without a pending update is ignored.
    if (m_updating > 0 && --m_updating == 0)
        layoutRows();
}

void MyScrollArea::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    layoutRows();
}

void MyScrollArea::changed()
{
    // Marks the shownRows cache stale.
    m_shownDirty = true;
    // Positions shift: every row widget is free to show another step, except the one that
    // holds the pointer of a drag.
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        if (it.value() == m_dragSource) {
            ++it;
            continue;
        }
        m_spare << it.value();
        it = m_bound.erase(it);
    }
    layoutRows();
}

const QVector<int> &MyScrollArea::shownRows() const
{
    // Rebuilt lazily in ascending order, which the binary search in displayIndexOf needs.
    if (m_shownDirty) {
        m_shown.clear();
        m_shown.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).shown)
                m_shown << i;
        m_shownDirty = false;
    }
    return m_shown;
}

int MyScrollArea::displayIndexOf(int position) const
{
    const QVector<int> &shown = shownRows();
    const auto it = std::lower_bound(shown.begin(), shown.end(), position);
    // With shown [0, 2, 5], position 2 gives 1 and position 3 gives -1.
    return it != shown.end() && *it == position ? int(it - shown.begin()) : -1;
}

MacroTableItem *MyScrollArea::makeRow()
{
    auto *row = new MacroTableItem(MacroDialogNode(), m_stepsRef, m_content);
    connect(row, &MacroTableItem::removeSinalse, this, &MyScrollArea::removeSinalse);
    connect(row, &MacroTableItem::quorelSinalse, this, &MyScrollArea::quorelSinalse);
    connect(row, &MacroTableItem::addItemSignalse, this, &MyScrollArea::addItemSignalse);
    // The number is position + 1, so it is written straight back into m_rows.
    connect(row, &MacroTableItem::checkedByUser, this, [this](int n, bool on) {
        if (n >= 1 && n <= count())
            m_rows[n - 1].checked = on;
    });
    connect(row, &MacroTableItem::moveObject, this, [this, row](MacroTableItem *copy) {
        // Records the source so changed() and layoutRows keep its widget while the drag runs.
        m_dragSource = row;
        trackFloatingRow(copy);
    });
    return row;
}

void MyScrollArea::bindRow(MacroTableItem *row, int position)
{
    const Row &r = m_rows.at(position);
    row->bind(r.node);
    // Hidden rows leave gaps in the numbers, because the number comes from the position.
    row->setIndexText(QString::number(position + 1));
    // A hidden box while in batch mode, or a shown one outside it, means the widget disagrees;
    // setCheckable also unticks, and the next line restores the stored check.
    if (row->checkBox.isHidden() == m_batch)
        row->setCheckable(m_batch);
    if (row->isChecked() != r.checked)
        row->setChecked(r.checked);
}

void MyScrollArea::layoutRows()
{
    if (m_updating)
        return;
    const QVector<int> &shown = shownRows();
    const int width = viewport()->width();
    m_content->setMinimumHeight(kRowHeight * (shown.size() + 1));
    m_header->setGeometry(0, 0, width, kRowHeight);

    const int top = verticalScrollBar()->value();
    // With top 130 and a 300-pixel viewport: first = max(0, 2 − 1) = 1, the row under the top
    // edge, and last = min(count − 1, 430 / 56 = 7), one row past the bottom.
    const int first = qMax(0, top / kRowHeight - 1);
    const int last = qMin(shown.size() - 1, (top + viewport()->height()) / kRowHeight);

    // Rows that already show the right position stay; a spare that showed the same record is
    // taken before any other, so rows keep their widgets when others come and go.
    QList<int> wanted;
    for (int d = first; d <= last; ++d) {
        const int position = shown.at(d);
        if (!m_bound.contains(position))
            wanted << position;
    }
    // The old bindings stay only if their row is still in the window, or if they are the drag
    // source, so the source widget keeps receiving the drag's mouse events.
    QHash<int, MacroTableItem *> previous;
    previous.swap(m_bound);
    for (auto it = previous.begin(); it != previous.end(); ++it) {
        const int d = displayIndexOf(it.key());
        if (it.value() == m_dragSource || (d >= first && d <= last))
            m_bound.insert(it.key(), it.value());
        else
            m_spare << it.value();
    }
    for (int position : qAsConst(wanted)) {
        MacroTableItem *row = nullptr;
        // Taking a spare that already shows the same record lets bind skip recomputing its texts.
        for (int i = 0; i < m_spare.size() && !row; ++i)
            if (m_spare.at(i)->node().record == m_rows.at(position).node.record)
                row = m_spare.takeAt(i);
        if (!row)
            row = m_spare.isEmpty() ? makeRow() : m_spare.takeLast();
        m_bound.insert(position, row);
    }
    // Spare widgets are hidden, not deleted, and wait for reuse.
    for (MacroTableItem *row : qAsConst(m_spare))
        row->hide();
    for (auto it = m_bound.begin(); it != m_bound.end(); ++it) {
        bindRow(it.value(), it.key());
        // A bound position that is no longer shown, the drag source, is placed in the first slot.
        const int d = qMax(0, displayIndexOf(it.key()));
        it.value()->setGeometry(0, kRowHeight * (d + 1), width, kRowHeight);
        it.value()->show();
    }
    // Keeps the marker above rows just shown.
    m_marker->raise();
}

// Drag.

void MyScrollArea::trackFloatingRow(MacroTableItem *copy)
{
    m_dragCopy = copy;
    // Every pointer move of the copy updates the marker.
    connect(copy, &MacroTableItem::newStaticITEN, this, [this](int st) { showDropMarker(st); });
    connect(copy, &MacroTableItem::setIndexSignalse, this, &MyScrollArea::dropRow);
    // A copy deleted by the drop or by the watchdog ends the drag either way.
    connect(copy, &QObject::destroyed, this, &MyScrollArea::endDrag);
}

QPoint MyScrollArea::pointerInList() const
{
    return mapFromGlobal(QCursor::pos());
}

// With 3 shown rows: inContent 100 gives 1. inContent 200 gives 2 with below false; inContent 250
// gives 2 with below true, since 250 > 224.
int MyScrollArea::targetIndex(int y, bool *below) const
{
    const int shownCount = shownRows().size();
    const int inContent = y - m_content->mapTo(this, QPoint(0, 0)).y();
    const int d = inContent < 0 ? 0 : inContent / kRowHeight;
    *below = false;
    if (d < shownCount)
        return d;
    *below = inContent > kRowHeight * (shownCount + 1);
    return shownCount - 1;
}

void MyScrollArea::showDropMarker(int st)
{
    // st 0 comes from the copy's first placement, before any move.
    if (st == 0 || shownRows().isEmpty())
        return;
    const QPoint p = pointerInList();
    bool end = false;
    const int d = targetIndex(p.y(), &end);
    m_marker->setStyleSheet(QStringLiteral("background-color: red; border: 2px solid blue;"));
    m_marker->setFrameShape(QFrame::HLine);
    m_marker->setFrameShadow(QFrame::Sunken);
    int y = kRowHeight * (d + 1);
    if (end)
        y += kRowHeight - 2;
    m_markerAtEnd = end;
    m_marker->setGeometry(0, y, width(), 2);
    m_marker->show();
    m_marker->raise();

    // Resting at an edge keeps scrolling, 10 px every 100 ms.
    m_autoScroll.stop();
    QScrollBar *bar = verticalScrollBar();
    const int overflow = m_content->height() - height();
    // The bottom zone is one header height tall, and it only scrolls when the content is taller
    // than the area.
    if (overflow > 0 && p.y() >= height() - m_header->height()) {
        bar->setValue(bar->value() + kAutoScrollStep);
        if (bar->value() == bar->maximum())
            return;
    }
    if (p.y() < 0) {
        bar->setValue(bar->value() - kAutoScrollStep);
        if (bar->value() == 0)
            return;
    }
    // Keeps scrolling while the pointer rests: each tick re-enters here through the copy, until an
    // end is reached.
    m_autoScroll.start();
}

void MyScrollArea::autoScrollTick()
{
    // Emitting on the copy runs showDropMarker again, as a real pointer move would.
    if (m_dragCopy)
        emit m_dragCopy->newStaticITEN(1, QPoint(0, 0));
    else
        m_autoScroll.stop();
}

void MyScrollArea::dropRow(int s)
{
    m_autoScroll.stop();
    m_marker->hide();
    const QPoint p = pointerInList();
    const QVector<int> &shown = shownRows();
    const int from = s - 1;
    // A drop outside the content or with a bad row number moves nothing.
    if (p.y() < 0 || p.y() > m_content->height() || shown.isEmpty() || from < 0 || from >= count()) {
        endDrag();
        return;
    }
    bool end = false;
    int target = shown.at(targetIndex(p.y(), &end));
    // Moving down without the end flag puts the row just above the marker: from 0 with target 3
    // gives 2, so moveItem(1, 3).
    if (target > from && !end)
        --target;
    emit swpSignalse(from, target);
    // Clearing the drag first lets changed() inside moveItem free the source row's widget too.
    endDrag();
    moveItem(from + 1, target + 1);
}

void MyScrollArea::endDrag()
{
    // Also reached from the copy's destroyed signal after a drop; running it twice does no harm.
    m_autoScroll.stop();
    m_marker->hide();
    m_dragSource = nullptr;
    m_dragCopy = nullptr;
}
