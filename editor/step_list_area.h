#pragma once

#include "editor/macro_table_item.h"
#include "engine/action_records.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVector>

// The macro editor's step list: a column header and one numbered row per step (position n,
// 1-based, shows the n-th step and the number n). It keeps the steps it shows, each with its
// batch tick and its search visibility, and lets the user reorder them by dragging a row onto
// a red drop marker; a finished drag is the only change it reports (swpSignalse), everything
// else is done by its owner through the calls below.
//
// Row widgets exist only for the rows on the screen (plus the one being dragged) and are
// handed from step to step as the list scrolls, so a list of thousands of steps opens and
// changes as fast as a short one.
class MyScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit MyScrollArea(QWidget *parent = nullptr);
    ~MyScrollArea() override;

    // The editor's step list, for the step dialogs the rows open.
    void setStepListRef(const StepList *steps) { m_stepsRef = steps; }

    int count() const { return m_rows.size(); }
    void appendItem(const MacroDialogNode &node);
    // Puts the step at position n (1 to count + 1); a larger n adds nothing.
    void insertItem(const MacroDialogNode &node, int n);
    void prependItem(const MacroDialogNode &node) { insertItem(node, 1); }
    void removeItem(int n);
    void removeLast();
    void moveItem(int a, int b);
    // The row at n reads its step again.
    void refreshRow(int n);
    // Removes every ticked row; the 0-based positions, each relative to the list the
    // removals before it left.
    QList<int> removeChecked();
    void setBatchMode(bool on);
    bool batchMode() const { return m_batch; }
    bool isChecked(int n) const;
    void setChecked(int n, bool on);
    void setRowShown(int n, bool shown);
    bool isRowShown(int n) const;
    // Shows every row again.
    void showAllRows();
    const MacroDialogNode &nodeAt(int n) const { return m_rows.at(n - 1).node; }

    // The row widget that shows position n, scrolled into view first.
    MacroTableItem *ensureRowVisible(int n);
    // The row widget showing position n, or null when it is off the screen.
    MacroTableItem *rowWidget(int n) const;
    MacroTableItem *headerRow() const { return m_header; }
    QFrame *dropMarker() const { return m_marker; }

    // Changes between begin and end lay out the rows once, at the end.
    void beginUpdate() { ++m_updating; }
    void endUpdate();
    // Puts row widgets where the visible steps are.
    void layoutRows();

signals:
    // A dragged row goes from 0-based position n1 to n2; emitted before the rows change.
    void swpSignalse(int n1, int n2);
    // Forwarded from the rows.
    void removeSinalse(int n);
    void quorelSinalse(int n, const MacroDialogNode &ptr);
    void addItemSignalse(const MacroDialogNode &node);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    struct Row
    {
        MacroDialogNode node;
        bool checked = false;
        bool shown = true;
    };

    void changed();
    // Positions (0-based) of the shown rows, in order.
    const QVector<int> &shownRows() const;
    int displayIndexOf(int position) const;
    MacroTableItem *makeRow();
    void bindRow(MacroTableItem *row, int position);

    // Drag.
    void trackFloatingRow(MacroTableItem *copy);
    void showDropMarker(int st);
    void autoScrollTick();
    void dropRow(int s);
    void endDrag();
    QPoint pointerInList() const;
    // The 0-based display index of the first row whose top is below y (list coordinates),
    // or count when there is none; *below is set when y is under the last row.
    int targetIndex(int y, bool *below) const;

    QWidget *m_content = nullptr;
    MacroTableItem *m_header = nullptr;
    QFrame *m_marker = nullptr;
    bool m_markerAtEnd = false;
    QList<Row> m_rows;
    mutable QVector<int> m_shown;
    mutable bool m_shownDirty = true;
    bool m_batch = false;
    int m_updating = 0;
    const StepList *m_stepsRef = nullptr;

    // Row widgets by the position they show; the spare ones are hidden.
    QHash<int, MacroTableItem *> m_bound;
    QList<MacroTableItem *> m_spare;
    // The row a drag started from keeps its position (it holds the pointer) until the drop.
    QPointer<MacroTableItem> m_dragSource;
    QPointer<MacroTableItem> m_dragCopy;
    QTimer m_autoScroll;
};
