#pragma once

// One table keyed by ActionKind: what every piece of code needs to know about a kind's record
// without a switch over 22 kinds.

#include "engine/action_records.h"

#include <QByteArray>

struct ActionKindInfo
{
    ActionKind kind;
    const char *name; // the kind's name, e.g. "mouseMove"
    const char *recordName; // e.g. "MouseMoveData"
    int size; // stored bytes of the record
    // Whether the record holds texts, lists or a picture besides its stored bytes.
    bool hasHandles;

    std::shared_ptr<void> (*create)();
    std::shared_ptr<void> (*clone)(const void *record);
    void (*assign)(void *target, const void *source);
    QByteArray (*bytes)(const void *record);
    // Fills the stored part from `size` bytes.
    void (*load)(void *record, const char *data);
};

// The entry of `kind`, or nullptr for a kind outside 0..21.
const ActionKindInfo *actionKindInfo(int kind);
// Stored size of the kind's record, 0 for a kind outside 0..21.
int actionRecordSize(int kind);
