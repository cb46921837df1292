#include "engine/action_kinds.h"

#include <cstring>
#include <type_traits>

namespace {

template <class T> struct KindOps
{
    using Stored = typename T::Stored;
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
        const Stored &stored = *static_cast<const T *>(record);
        return QByteArray(reinterpret_cast<const char *>(&stored), int(sizeof(Stored)));
    }
    static void load(void *record, const char *data)
    {
        Stored &stored = *static_cast<T *>(record);
        std::memcpy(static_cast<void *>(&stored), data, sizeof(Stored));
    }

    static constexpr ActionKindInfo info(const char *name, const char *recordName)
    {
        return ActionKindInfo { T::actionKind, name, recordName, int(sizeof(Stored)),
            !std::is_same_v<T, Stored>, &create, &clone, &assign, &bytes, &load };
    }
};

#define PLENVO_KIND(Type, name) KindOps<Type>::info(name, #Type)

constexpr ActionKindInfo kKinds[kActionKindCount] = {
    PLENVO_KIND(MouseMoveData, "mouseMove"),
    PLENVO_KIND(MouseClickData, "mouseClick"),
    PLENVO_KIND(MouseRollerData, "mouseRoller"),
    PLENVO_KIND(KeysetClideData, "keysetclide"),
    PLENVO_KIND(KeysetInputData, "keysetInput"),
    PLENVO_KIND(KeysetKeyData, "keysetKey"),
    PLENVO_KIND(FindPictureData, "findPicture"),
    PLENVO_KIND(FindColorData, "findColor"),
    PLENVO_KIND(LanguageData, "language"),
    PLENVO_KIND(MatchColorData, "matchColor"),
    PLENVO_KIND(StopData, "stop"),
    PLENVO_KIND(RandomStopData, "randomStop"),
    PLENVO_KIND(MousePlaybackData, "mousePlayback"),
    PLENVO_KIND(InsertMacroData, "insertMacro"),
    PLENVO_KIND(CycleData, "cycle"),
    PLENVO_KIND(JumpIndexData, "jumpIndex"),
    PLENVO_KIND(IfjumpIndexData, "IfjumpIndex"),
    PLENVO_KIND(StopMacroData, "stopMacro"),
    PLENVO_KIND(ExeData, "exe"),
    PLENVO_KIND(WebData, "web"),
    PLENVO_KIND(FileData, "file"),
    PLENVO_KIND(ComputerData, "computer"),
};

#undef PLENVO_KIND

constexpr bool tableInKindOrder()
{
    for (int i = 0; i < kActionKindCount; ++i)
        if (int(kKinds[i].kind) != i)
            return false;
    return true;
}
static_assert(tableInKindOrder(), "kKinds must be indexed by ActionKind");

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
