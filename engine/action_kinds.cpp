/*
 * Builds, at compile time, the table of per-kind operations that actionKindInfo hands out. KindOps
 * supplies each record type's create, clone, assign, byte-copy and byte-load functions. kindInfo
 * pairs them with the kind's names and stored size, and makeTable expands one entry for each index
 * of ActionRecordTypes.
 */
#include "engine/action_kinds.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace {

template <class T> struct KindOps
{
    using Stored = typename T::Stored;
    // Together these make copying the stored part as raw bytes well defined and keep uninitialised
    // padding out of the bytes written.
    static_assert(std::is_trivially_copyable_v<Stored>, "stored part must be plain bytes");
    static_assert(std::has_unique_object_representations_v<Stored>, "stored part has hidden padding");

    static std::shared_ptr<void> create() { return std::make_shared<T>(); }
    static std::shared_ptr<void> clone(const void *record)
    {
        return std::make_shared<T>(*static_cast<const T *>(record));
    }
    static void assign(void *target, const void *source)
    {
        *static_cast<T *>(target) = *static_cast<const T *>(source);
    }
    static QByteArray bytes(const void *record)
    {
        // Binding the record to a Stored reference picks out only its stored part, while clone and
        // assign copy the whole record.
        const Stored &stored = *static_cast<const T *>(record);
        return QByteArray(reinterpret_cast<const char *>(&stored), int(sizeof(Stored)));
    }
    static void load(void *record, const char *data)
    {
        Stored &stored = *static_cast<T *>(record);
        // Copies exactly sizeof(Stored) bytes, so the caller must supply that many;
        // loadActionDataBytes pads short input with zeros first.
        std::memcpy(static_cast<void *>(&stored), data, sizeof(Stored));
    }
};

struct KindNames
{
    const char *name;
    const char *recordName;
};

constexpr KindNames kNames[kActionKindCount] = {
    { "mouseMove", "MouseMoveData" },
    { "mouseClick", "MouseClickData" },
    { "mouseRoller", "MouseRollerData" },
    { "keysetclide", "KeysetClideData" },
    { "keysetInput", "KeysetInputData" },
    { "keysetKey", "KeysetKeyData" },
    { "findPicture", "FindPictureData" },
    { "findColor", "FindColorData" },
    { "language", "LanguageData" },
    { "matchColor", "MatchColorData" },
    { "stop", "StopData" },
    { "randomStop", "RandomStopData" },
    { "mousePlayback", "MousePlaybackData" },
    { "insertMacro", "InsertMacroData" },
    { "cycle", "CycleData" },
    { "jumpIndex", "JumpIndexData" },
    { "IfjumpIndex", "IfjumpIndexData" },
    { "stopMacro", "StopMacroData" },
    { "exe", "ExeData" },
    { "web", "WebData" },
    { "file", "FileData" },
    { "computer", "ComputerData" },
};

template <std::size_t I> constexpr ActionKindInfo kindInfo()
{
    using T = std::tuple_element_t<I, ActionRecordTypes>;
    using Ops = KindOps<T>;
    // Stops the build if ActionRecordTypes is reordered against the kinds, which would pair kNames
    // entries and table indices with the wrong records.
    static_assert(int(T::actionKind) == int(I), "ActionRecordTypes must be in kind order");
    // hasHandles is true exactly when the record type is not its own Stored part.
    return ActionKindInfo { T::actionKind, kNames[I].name, kNames[I].recordName,
        int(sizeof(typename Ops::Stored)), !std::is_same_v<T, typename Ops::Stored>, &Ops::create,
        &Ops::clone, &Ops::assign, &Ops::bytes, &Ops::load };
}

template <std::size_t... I>
constexpr std::array<ActionKindInfo, kActionKindCount> makeTable(std::index_sequence<I...>)
{
    return { kindInfo<I>()... };
}

constexpr std::array<ActionKindInfo, kActionKindCount> kKinds
    = makeTable(std::make_index_sequence<kActionKindCount>());

} // namespace

const ActionKindInfo *actionKindInfo(int kind)
{
    if (!isValidActionKind(kind))
        return nullptr;
    return &kKinds[kind];
}

int actionRecordSize(int kind)
{
    const ActionKindInfo *info = actionKindInfo(kind);
    return info ? info->size : 0;
}
