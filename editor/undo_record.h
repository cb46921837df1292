#pragma once

#include "engine/action_records.h"

#include <QList>
#include <QPair>

// One entry of the editor's undo or redo stack.
//  insert: record = a clone of the inserted step, from -1, to = its position
//  remove: record = a clone of the removed step, from = its position, to -1
//  move:   no record, from = old position, to = new position
//  edit:   record = the step's other value (before the edit, after an undo), structural
//          false, to = the step's position
//  batch:  the steps a batch deletion or clearing removed, each with its position relative
//          to the list the removals before it left (so undo puts them back in reverse order)
struct UndoRecord
{
    MacroDialogNode record;
    bool structural = true;
    int from = -1;
    int to = -1;
    QList<QPair<int, MacroDialogNode>> batch;

    bool isBatch() const { return !batch.isEmpty(); }
    bool isInsert() const { return structural && !isBatch() && from == -1 && to != -1; }
    bool isRemove() const { return structural && !isBatch() && from != -1 && to == -1; }
    bool isMove() const { return structural && !isBatch() && from != -1 && to != -1; }
    bool isEdit() const { return !structural; }
};
