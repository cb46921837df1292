/*
 * Fixes the binary layout of each record's stored part and implements the kind-independent
 * operations on step nodes. Because stored parts are copied to and from file bytes as they lie in
 * memory, static assertions pin each size and field offset, so a change that would alter the file
 * format stops the build. StoredColor converts a QColor to and from its stored form. The remaining
 * functions look the kind up in the kind table and delegate to its entries, returning an empty
 * result for an unknown kind or a null record.
 */
#include "engine/action_records.h"

#include "engine/action_kinds.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// The stored parts are copied to and from the file bytes as they lie in memory.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "records are stored little-endian");
// Records embed points directly, so a point must be two 32-bit integers that can be copied
// bytewise.
static_assert(sizeof(QPoint) == 8 && std::is_trivially_copyable_v<QPoint>, "point is int32 x, int32 y");

// Standard layout is what makes offsetof defined for these types.
#define PIN_SIZE(Type, size)                                                                                 \
    static_assert(std::is_standard_layout_v<Type>, #Type " must be standard layout");                        \
    static_assert(sizeof(Type) == size, #Type " must be " #size " bytes")
#define PIN(Type, field, offset)                                                                             \
    static_assert(offsetof(Type, field) == offset, #Type "::" #field " must be at " #offset)

// The four channels sit two bytes apart from offset 4, matching the 16-bit QRgba64 values
// fromQColor stores.
PIN_SIZE(StoredColor, 16);
PIN(StoredColor, colorSpec, 0);
PIN(StoredColor, alpha, 4);
PIN(StoredColor, red, 6);
PIN(StoredColor, green, 8);
PIN(StoredColor, blue, 10);
PIN(StoredColor, pad, 12);

PIN_SIZE(MouseMoveData, 40);
PIN(MouseMoveData, relative, 0);
PIN(MouseMoveData, useSavedPoint, 1);
PIN(MouseMoveData, target, 4);
PIN(MouseMoveData, duration, 12);
PIN(MouseMoveData, tickMs, 16);
PIN(MouseMoveData, autoTick, 20);
PIN(MouseMoveData, jitter, 21);
PIN(MouseMoveData, jitterX, 24);
PIN(MouseMoveData, jitterY, 28);
PIN(MouseMoveData, delayUnit, 32);
PIN(MouseMoveData, delayValue, 36);

// For records with extra members the pins apply to their Stored type, the part copied as bytes.
PIN_SIZE(MouseClickStored, 32);
PIN(MouseClickStored, position, 0);
PIN(MouseClickStored, moveFirst, 8);
PIN(MouseClickStored, button, 9);
PIN(MouseClickStored, action, 10);
PIN(MouseClickStored, holdMs, 12);
PIN(MouseClickStored, doubleGapMs, 16);
PIN(MouseClickStored, modifiersSlot, 20);
PIN(MouseClickStored, delayUnit, 24);
PIN(MouseClickStored, delayValue, 28);

PIN_SIZE(MouseRollerData, 24);
PIN(MouseRollerData, horizontal, 0);
PIN(MouseRollerData, direction, 1);
PIN(MouseRollerData, steps, 4);
PIN(MouseRollerData, deltaPerStep, 8);
PIN(MouseRollerData, duration, 12);
PIN(MouseRollerData, delayUnit, 16);
PIN(MouseRollerData, delayValue, 20);

PIN_SIZE(KeysetClideStored, 24);
PIN(KeysetClideStored, key, 0);
PIN(KeysetClideStored, action, 4);
PIN(KeysetClideStored, reserved, 8);
PIN(KeysetClideStored, modifiersSlot, 12);
PIN(KeysetClideStored, delayUnit, 16);
PIN(KeysetClideStored, delayValue, 20);

PIN_SIZE(KeysetInputStored, 16);
PIN(KeysetInputStored, textSlot, 0);
PIN(KeysetInputStored, repeat, 4);
PIN(KeysetInputStored, delayUnit, 8);
PIN(KeysetInputStored, delayValue, 12);

PIN_SIZE(KeysetKeyData, 8);
PIN(KeysetKeyData, shortcut, 0);
PIN(KeysetKeyData, delayUnit, 1);
PIN(KeysetKeyData, delayValue, 4);

// pictureSlot spans the first 16 bytes, since useArea follows at 16.
PIN_SIZE(FindPictureStored, 76);
PIN(FindPictureStored, pictureSlot, 0);
PIN(FindPictureStored, useArea, 16);
PIN(FindPictureStored, areaTopLeft, 20);
PIN(FindPictureStored, areaBottomRight, 28);
PIN(FindPictureStored, similarity, 36);
PIN(FindPictureStored, fixedCount, 37);
PIN(FindPictureStored, count, 40);
PIN(FindPictureStored, untilFound, 44);
PIN(FindPictureStored, intervalUnit, 45);
PIN(FindPictureStored, intervalValue, 48);
PIN(FindPictureStored, onFound, 52);
PIN(FindPictureStored, mouseAction, 53);
PIN(FindPictureStored, clickPoint, 54);
PIN(FindPictureStored, foundNext, 55);
PIN(FindPictureStored, foundStep, 56);
PIN(FindPictureStored, onMissing, 57);
PIN(FindPictureStored, missingUnit, 58);
PIN(FindPictureStored, missingValue, 60);
PIN(FindPictureStored, missingNext, 64);
PIN(FindPictureStored, missingStep, 68);
PIN(FindPictureStored, macroMode, 72);
PIN(FindPictureStored, reportEach, 73);

PIN_SIZE(FindColorData, 68);
// colour is a StoredColor and so takes offsets 0 to 15.
PIN(FindColorData, colour, 0);
PIN(FindColorData, useArea, 16);
PIN(FindColorData, areaTopLeft, 20);
PIN(FindColorData, areaBottomRight, 28);
PIN(FindColorData, tolerance, 36);
PIN(FindColorData, fixedCount, 37);
PIN(FindColorData, count, 40);
PIN(FindColorData, untilFound, 44);
PIN(FindColorData, intervalUnit, 45);
PIN(FindColorData, intervalValue, 48);
PIN(FindColorData, onFound, 52);
PIN(FindColorData, mouseAction, 53);
PIN(FindColorData, foundNext, 54);
PIN(FindColorData, foundStep, 55);
PIN(FindColorData, onMissing, 56);
PIN(FindColorData, missingUnit, 57);
PIN(FindColorData, missingValue, 60);
PIN(FindColorData, missingNext, 64);
PIN(FindColorData, missingStep, 65);
PIN(FindColorData, macroMode, 66);
PIN(FindColorData, reportEach, 67);

PIN_SIZE(LanguageStored, 60);
PIN(LanguageStored, textSlot, 0);
PIN(LanguageStored, useArea, 4);
PIN(LanguageStored, areaTopLeft, 8);
PIN(LanguageStored, areaBottomRight, 16);
PIN(LanguageStored, similarity, 24);
PIN(LanguageStored, fixedCount, 25);
PIN(LanguageStored, count, 28);
PIN(LanguageStored, untilFound, 32);
PIN(LanguageStored, intervalUnit, 33);
PIN(LanguageStored, intervalValue, 36);
PIN(LanguageStored, onFound, 40);
PIN(LanguageStored, mouseAction, 41);
PIN(LanguageStored, clickPoint, 42);
PIN(LanguageStored, foundNext, 43);
PIN(LanguageStored, foundStep, 44);
PIN(LanguageStored, onMissing, 45);
// Here missingValue comes before missingUnit, the reverse of the find-picture, find-colour and
// match-colour layouts, so offsets cannot be copied between these blocks.
PIN(LanguageStored, missingValue, 48);
PIN(LanguageStored, missingUnit, 52);
PIN(LanguageStored, missingNext, 53);
PIN(LanguageStored, missingStep, 54);
PIN(LanguageStored, macroMode, 55);
PIN(LanguageStored, reportEach, 56);

PIN_SIZE(MatchColorData, 56);
PIN(MatchColorData, colour, 0);
PIN(MatchColorData, point, 16);
PIN(MatchColorData, tolerance, 24);
PIN(MatchColorData, fixedCount, 25);
PIN(MatchColorData, count, 28);
PIN(MatchColorData, untilFound, 32);
PIN(MatchColorData, intervalUnit, 33);
PIN(MatchColorData, intervalValue, 36);
PIN(MatchColorData, onFound, 40);
PIN(MatchColorData, mouseAction, 41);
PIN(MatchColorData, foundNext, 42);
PIN(MatchColorData, foundStep, 43);
PIN(MatchColorData, onMissing, 44);
PIN(MatchColorData, missingUnit, 45);
PIN(MatchColorData, missingValue, 48);
PIN(MatchColorData, missingNext, 52);
PIN(MatchColorData, missingStep, 53);
PIN(MatchColorData, macroMode, 54);
PIN(MatchColorData, reportEach, 55);

PIN_SIZE(StopData, 12);
PIN(StopData, timed, 0);
PIN(StopData, value, 4);
PIN(StopData, unit, 8);

PIN_SIZE(RandomStopData, 16);
PIN(RandomStopData, firstValue, 0);
PIN(RandomStopData, firstUnit, 4);
PIN(RandomStopData, secondValue, 8);
PIN(RandomStopData, secondUnit, 12);

PIN_SIZE(FileStepStored, 8);
PIN(FileStepStored, fileListIndex, 0);
PIN(FileStepStored, pathSlot, 4);

PIN_SIZE(CycleData, 20);
PIN(CycleData, loopStart, 0);
PIN(CycleData, loopForever, 4);
PIN(CycleData, passes, 8);
PIN(CycleData, afterLoop, 12);
PIN(CycleData, afterStep, 16);

PIN_SIZE(JumpIndexData, 24);
PIN(JumpIndexData, target, 0);
PIN(JumpIndexData, returnBack, 4);
PIN(JumpIndexData, returnSteps, 8);
PIN(JumpIndexData, maxJumps, 12);
PIN(JumpIndexData, afterMax, 16);
PIN(JumpIndexData, afterStep, 20);

PIN_SIZE(IfjumpIndexStored, 36);
PIN(IfjumpIndexStored, judgeStep, 0);
PIN(IfjumpIndexStored, okJump, 4);
PIN(IfjumpIndexStored, okStep, 8);
PIN(IfjumpIndexStored, okRunMacro, 12);
PIN(IfjumpIndexStored, okMacroSlot, 16);
PIN(IfjumpIndexStored, failJump, 20);
PIN(IfjumpIndexStored, failStep, 24);
PIN(IfjumpIndexStored, failRunMacro, 28);
PIN(IfjumpIndexStored, failMacroSlot, 32);

// Single-byte records: the stored part is just the one field.
PIN_SIZE(StopMacroData, 1);
PIN(StopMacroData, scope, 0);

PIN_SIZE(ExeStored, 24);
PIN(ExeStored, start, 0);
PIN(ExeStored, programIndex, 1);
PIN(ExeStored, pathSlot, 4);
PIN(ExeStored, nameSlot, 8);
PIN(ExeStored, argumentsSlot, 12);
PIN(ExeStored, delayUnit, 16);
PIN(ExeStored, delayValue, 20);

PIN_SIZE(OpenStepStored, 12);
PIN(OpenStepStored, textSlot, 0);
PIN(OpenStepStored, delayUnit, 4);
PIN(OpenStepStored, delayValue, 8);

PIN_SIZE(ComputerData, 1);
PIN(ComputerData, action, 0);

#undef PIN
#undef PIN_SIZE

QColor StoredColor::toQColor() const
{
    // Only a stored Rgb spec yields a colour; any other spec gives an invalid QColor.
    if (colorSpec != int(QColor::Rgb))
        return QColor();
    return QColor::fromRgba64(red, green, blue, alpha);
}

StoredColor StoredColor::fromQColor(const QColor &colour)
{
    StoredColor stored;
    if (!colour.isValid())
        return stored;
    // rgba64 converts from whatever spec the colour uses, so an HSV colour is stored and read back
    // as Rgb with 16-bit channels; an invalid colour keeps the default StoredColor.
    const QRgba64 rgba = colour.rgba64();
    stored.colorSpec = int(QColor::Rgb);
    stored.alpha = rgba.alpha();
    stored.red = rgba.red();
    stored.green = rgba.green();
    stored.blue = rgba.blue();
    return stored;
}

MacroDialogNode createActionData(int kind)
{
    const ActionKindInfo *info = actionKindInfo(kind);
    // An unknown kind still keeps its number in the node but gets a null record.
    return MacroDialogNode { info ? info->create() : nullptr, kind };
}

MacroDialogNode cloneActionData(const void *record, int kind)
{
    const ActionKindInfo *info = actionKindInfo(kind);
    if (!info || !record)
        return MacroDialogNode { nullptr, kind };
    // clone copies the whole record, extra members included, into a new shared object, so the
    // clone shares no storage with the source.
    return MacroDialogNode { info->clone(record), kind };
}

bool assignActionData(const MacroDialogNode &target, const MacroDialogNode &source)
{
    const ActionKindInfo *info = actionKindInfo(target.kind);
    // Fails without copying when the kinds differ, the kind is unknown or either node has no
    // record.
    if (!info || target.kind != source.kind || !target.record || !source.record)
        return false;
    // Nodes sharing one record need no copy and still succeed. The copy writes into the existing
    // object, so every node holding target.record sees the new value even though target is passed
    // const.
    if (target.record != source.record)
        info->assign(target.record.get(), source.record.get());
    return true;
}

QByteArray actionDataBytes(const void *record, int kind)
{
    const ActionKindInfo *info = actionKindInfo(kind);
    // An empty array marks an unknown kind or a null record; otherwise its size is the kind's
    // record size.
    if (!info || !record)
        return QByteArray();
    return info->bytes(record);
}

bool loadActionDataBytes(void *record, int kind, const QByteArray &bytes)
{
    const ActionKindInfo *info = actionKindInfo(kind);
    if (!info || !record)
        return false;
    // For MouseMoveData (40 bytes), 32 bytes leave delayUnit and delayValue at 0 and return false,
    // while 48 bytes use the first 40 and return true.
    QByteArray full = bytes.left(info->size);
    const bool complete = full.size() == info->size;
    full.append(info->size - full.size(), '\0');
    info->load(record, full.constData());
    return complete;
}
