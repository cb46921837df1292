// Editing the step list: the list and the rows change together (position p, 0-based, is row
// p + 1), and every change the user makes can be undone and redone.
#include "editor/edit_macro.h"

#include "engine/action_descriptions.h"
#include "widgets/dialog_frame.h"
#include "widgets/text_fit.h"

#include <QLabel>
#include <QVBoxLayout>

// Reads addToRowBox to choose the place: -1 appends, any other value is clamped to rows 1..size+1,
// so 7 with three steps gives row 4, position 3, the end. The list and m_steps change at matching
// places. Raising the box's maximum to count + 1 keeps "just past the last row" selectable. With
// withUndo the entry gets the step's record and `to` = its position. Replays call this with
// withUndo false, so they never push entries.
void EditMacro::insertNode(const MacroDialogNode &node, bool withUndo)
{
    const int v = addToRowBox.value();
    int p = 0;
    if (v == -1) {
        stepList.appendItem(node);
        m_steps.append(node);
        p = m_steps.size() - 1;
    } else {
        const int row = qBound(1, v, m_steps.size() + 1);
        stepList.insertItem(node, row);
        m_steps.insert(row - 1, node);
        p = row - 1;
    }
    addToRowBox.setMaximum(stepList.count() + 1);
    textfit::fitSpinToRange(&addToRowBox);
    if (withUndo) {
        UndoRecord entry;
        entry.record = cloneActionData(m_steps.at(p));
        entry.to = p;
        pushUndo(entry);
    }
}

void EditMacro::addNode(const MacroDialogNode &node)
{
    insertNode(node, true);
}

void EditMacro::onAddStep(const MacroDialogNode &node)
{
    insertNode(node, true);
}

// n is a 1-based row, and out-of-range rows are ignored. The entry is filled before removeAt so
// that m_steps.at(n - 1) is still the removed step. It sets `from` rather than `to`.
void EditMacro::onRemoveStep(int n)
{
    if (n < 1 || n > m_steps.size())
        return;
    UndoRecord entry;
    entry.record = cloneActionData(m_steps.at(n - 1));
    entry.from = n - 1;
    pushUndo(entry);
    removeAt(n - 1);
}

// The step already holds its new value, so only the value from before the edit is stored.
// applyEditEntry later exchanges the two.
void EditMacro::onStepEdited(int n, const MacroDialogNode &old)
{
    if (n < 1 || n > m_steps.size())
        return;
    UndoRecord entry;
    entry.record = old;
    entry.structural = false;
    entry.to = n - 1;
    pushUndo(entry);
}

// Unlike onRemoveStep, n1 and n2 here are 0-based positions. Only m_steps is moved; stepList is
// not touched here.
void EditMacro::onRowsSwapped(int n1, int n2)
{
    if (n1 < 0 || n1 >= m_steps.size() || n2 < 0 || n2 >= m_steps.size())
        return;
    m_steps.move(n1, n2);
    UndoRecord entry;
    entry.from = n1;
    entry.to = n2;
    pushUndo(entry);
}

// position is 0-based in m_steps and 1-based as a row in stepList.
void EditMacro::removeAt(int position)
{
    stepList.removeItem(position + 1);
    m_steps.removeAt(position);
    afterStructuralChange();
}

void EditMacro::afterStructuralChange()
{
    addToRowBox.setMaximum(stepList.count() + 1);
    textfit::fitSpinToRange(&addToRowBox);
}

// A new change clears redo, so a redo is never replayed onto a list it was not recorded against.
void EditMacro::pushUndo(UndoRecord entry)
{
    m_undo.append(std::move(entry));
    m_redo.clear();
    updateUndoButtons();
}

void EditMacro::updateUndoButtons()
{
    undoButton.setEnabled(!m_undo.isEmpty());
    redoButton.setEnabled(!m_redo.isEmpty());
}

// Inserts at a row number without an undo entry; the add-to-row box keeps the user's value.
void EditMacro::insertAtRow(const MacroDialogNode &node, int row)
{
    const int saved = addToRowBox.value();
    // insertNode takes its row from the box, so the row is passed through it; the box's maximum of
    // count + 1 lets it hold any insertable row.
    addToRowBox.setValue(row);
    insertNode(node, false);
    addToRowBox.setValue(saved);
}

// The step's value and the entry's are exchanged: the entry then holds what was replaced.
void EditMacro::applyEditEntry(UndoRecord &entry)
{
    if (entry.to < 0 || entry.to >= m_steps.size())
        return;
    // The swap goes through a temporary: a step holding A with an entry holding B ends as step B
    // and entry A, and applying again restores A. One call therefore serves both undo and redo.
    const MacroDialogNode current = cloneActionData(m_steps.at(entry.to));
    assignActionData(m_steps.at(entry.to), entry.record);
    assignActionData(entry.record, current);
    stepList.refreshRow(entry.to + 1);
}

void EditMacro::removeBatch(const UndoRecord &entry)
{
    stepList.beginUpdate();
    // Each stored position applies to the list as it stands after the earlier removals, and
    // positions outside it are skipped.
    for (const auto &removed : entry.batch)
        if (removed.first >= 0 && removed.first < m_steps.size())
            removeAt(removed.first);
    stepList.endUpdate();
}

void EditMacro::restoreBatch(const UndoRecord &entry)
{
    stepList.beginUpdate();
    // Entries are restored last to first, the reverse of removal. Clearing A, B, C stores
    // (0,A),(0,B),(0,C); restoring inserts C at 0, then B, then A, which gives A, B, C again.
    for (int i = entry.batch.size() - 1; i >= 0; --i) {
        const int position = qBound(0, entry.batch.at(i).first, m_steps.size());
        stepList.insertItem(entry.batch.at(i).second, position + 1);
        m_steps.insert(position, entry.batch.at(i).second);
    }
    afterStructuralChange();
    stepList.endUpdate();
}

// Undo applies an entry backward, redo forward; an edit entry exchanges values both ways.
void EditMacro::applyEntry(UndoRecord &e, bool forward)
{
    // An edit is its own inverse, so direction does not matter.
    if (e.isEdit()) {
        applyEditEntry(e);
        return;
    }
    if (e.isBatch()) {
        if (forward)
            removeBatch(e);
        else
            restoreBatch(e);
        return;
    }
    if (e.isMove()) {
        // Going backward swaps the ends, so the step returns from `to` to `from`.
        const int from = forward ? e.from : e.to;
        const int to = forward ? e.to : e.from;
        if (from < m_steps.size() && to < m_steps.size()) {
            m_steps.move(from, to);
            stepList.moveItem(from + 1, to + 1);
        }
        return;
    }
    // An insertion done again, or a removal undone, puts the entry's record back.
    const bool putBack = e.isInsert() == forward;
    const int position = e.isInsert() ? e.to : e.from;
    if (putBack)
        insertAtRow(e.record, position + 1);
    else if (position < m_steps.size())
        removeAt(position);
}

void EditMacro::undo()
{
    if (m_undo.isEmpty())
        return;
    // The entry is taken off before it is applied and then kept on the other stack. For edits, the
    // record now holds the value the opposite direction needs.
    UndoRecord e = m_undo.takeLast();
    applyEntry(e, false);
    m_redo.append(std::move(e));
    updateUndoButtons();
}

void EditMacro::redo()
{
    if (m_redo.isEmpty())
        return;
    UndoRecord e = m_redo.takeLast();
    applyEntry(e, true);
    m_undo.append(std::move(e));
    updateUndoButtons();
}

// Cancel only hides the box; OK clears the steps first and then hides it.
void EditMacro::confirmClearAll()
{
    BaseDialog box(QStringLiteral("提示"));
    box.setContentSize(300, 100);
    auto *layout = new QVBoxLayout(&box.content);
    auto *label = new QLabel(QStringLiteral("是否确定清空全部数据"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    connect(&box.cancelButton, &QPushButton::clicked, &box, &QDialog::hide);
    connect(&box.okButton, &QPushButton::clicked, &box, [this, &box] {
        clearAll();
        box.hide();
    });
    runListed(box);
}

// Clearing is one entry that undo reverts as a whole, like a batch deletion: a confirmed
// "清空" of a long macro is otherwise lost work.
void EditMacro::clearAll()
{
    // With no steps, no entry is pushed, so undo never holds an empty clear.
    if (m_steps.isEmpty())
        return;
    UndoRecord entry;
    for (const MacroDialogNode &node : qAsConst(m_steps))
        entry.batch.append({ 0, node });
    removeBatch(entry);
    pushUndo(entry);
}

void EditMacro::toggleBatchEdit()
{
    // Batch mode shows the cancel and delete buttons only while it is on.
    s_batchEdit = !s_batchEdit;
    stepList.setBatchMode(s_batchEdit);
    cancelButton.setVisible(s_batchEdit);
    deleteButton.setVisible(s_batchEdit);
}

// The ticked rows go as one entry, which undo puts back in their places.
void EditMacro::deleteCheckedSteps()
{
    stepList.beginUpdate();
    // removeChecked has already taken the rows out of stepList. Here each position takes its step
    // from m_steps as it stands after earlier takes, and positions out of range are skipped.
    const QList<int> removed = stepList.removeChecked();
    UndoRecord entry;
    for (int position : removed) {
        if (position < 0 || position >= m_steps.size())
            continue;
        entry.batch.append({ position, m_steps.takeAt(position) });
    }
    afterStructuralChange();
    stepList.endUpdate();
    // An entry is pushed only when isBatch holds for it.
    if (entry.isBatch())
        pushUndo(entry);
}

void EditMacro::filterSteps()
{
    const QString query = stepSearchEdit.text();
    stepList.beginUpdate();
    for (int n = 1; n <= stepList.count(); ++n) {
        // Rows are matched on the title from describeAction, and each row is shown or hidden in
        // place.
        const StringQuad texts = describeAction(stepList.nodeAt(n), nullptr);
        stepList.setRowShown(n, matchesSearch(query, texts.title));
    }
    stepList.endUpdate();
}

// Each query character must occur somewhere in the title, case-sensitive, regardless of order or
// count: "ab" matches "bca", and an empty query matches every title.
bool EditMacro::matchesSearch(const QString &query, const QString &title)
{
    for (QChar c : query)
        if (!title.contains(c, Qt::CaseSensitive))
            return false;
    return true;
}
