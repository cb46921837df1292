#pragma once

// One table keyed by ActionKind: what every piece of code needs to know about a kind's record
// without a switch over 22 kinds.

#include "engine/action_records.h"

#include <QByteArray>

#include <tuple>
#include <utility>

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

// The record type of every kind, in kind order.
using ActionRecordTypes = std::tuple<MouseMoveData, MouseClickData, MouseRollerData, KeysetClideData,
    KeysetInputData, KeysetKeyData, FindPictureData, FindColorData, LanguageData, MatchColorData, StopData,
    RandomStopData, MousePlaybackData, InsertMacroData, CycleData, JumpIndexData, IfjumpIndexData,
    StopMacroData, ExeData, WebData, FileData, ComputerData>;
static_assert(std::tuple_size_v<ActionRecordTypes> == kActionKindCount);

namespace detail {
template <class F, std::size_t... I> bool visitActionType(int kind, F &&f, std::index_sequence<I...>)
{
    return ((kind == int(I) ? (f(static_cast<std::tuple_element_t<I, ActionRecordTypes> *>(nullptr)), true)
                            : false)
        || ...);
}
} // namespace detail

// Calls f with a null pointer of the record type of `kind` (f(static_cast<T *>(nullptr))), so
// code generic over the record type can be chosen by a kind read at run time. False, calling
// nothing, for a kind outside 0..21.
template <class F> bool visitActionType(int kind, F &&f)
{
    return detail::visitActionType(kind, std::forward<F>(f), std::make_index_sequence<kActionKindCount>());
}
