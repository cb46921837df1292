#pragma once

// The action records of the 22 step kinds. Each record's stored part (the `Stored` type) is a
// plain struct laid out exactly as the bytes a macro file carries under "data": offsets, sizes
// and gaps are a file format and are pinned by static_asserts in action_records.cpp. Texts,
// lists and pictures live in members after the stored part; in the stored bytes they only
// occupy a placeholder ("...Slot") whose content means nothing but is kept, so that a file read
// and written again keeps every byte.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

enum class ActionKind : int {
    mouseMove = 0,
    mouseClick = 1,
    mouseRoller = 2,
    keysetclide = 3,
    keysetInput = 4,
    keysetKey = 5,
    findPicture = 6,
    findColor = 7,
    language = 8,
    matchColor = 9,
    stop = 10,
    randomStop = 11,
    mousePlayback = 12,
    insertMacro = 13,
    cycle = 14,
    jumpIndex = 15,
    IfjumpIndex = 16,
    stopMacro = 17,
    exe = 18,
    web = 19,
    file = 20,
    computer = 21,
};
constexpr int kActionKindCount = 22;
constexpr bool isValidActionKind(int kind)
{
    return kind >= 0 && kind < kActionKindCount;
}

// Records keep the unit and next-step codes as raw bytes (a file may hold any value); these
// name the values that mean something.
enum class DelayUnit : quint8 {
    milliseconds = 0,
    seconds = 1,
    minutes = 2,
    hours = 3,
    days = 4,
    months = 5,
    pause = 6, // a wait that never ends by itself
};

enum class NextStep : quint8 {
    next = 0,
    endMacro = 1,
    restart = 2, // start again at step 1
    jumpToStep = 3, // the record's step field, counted from 1
};

// `mouseAction` of the recognition records: what happens at the found place.
enum class FoundMouseAction : quint8 {
    move = 0,
    leftClick = 1,
    leftDoubleClick = 2,
    rightClick = 3,
    rightDoubleClick = 4,
    middleClick = 5,
    middleDoubleClick = 6,
    savePoint = 7, // remember the point for a move step with useSavedPoint
};

// `clickPoint` of the picture and text searches: where in the found area.
enum class ClickPoint : quint8 {
    centre = 0,
    topLeft = 1,
    bottomLeft = 2,
    topRight = 3,
    bottomRight = 4,
    random = 5,
};

// A stored bool: 0 false, any other value true (files may hold any byte).
using Flag = quint8;
// A duration in milliseconds stored as a time of day; -1 means unset.
using StoredTime = qint32;

// A colour as 16 stored bytes: colorSpec (0 invalid, 1 RGB), then alpha, red, green, blue and a
// fifth word, each 0..65535 (8-bit v stored as v * 257), then 2 bytes without meaning.
struct StoredColor
{
    qint32 colorSpec = 0;
    quint16 alpha = 0xFFFF;
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
    quint16 pad = 0;
    quint16 unused = 0;

    // Specs other than RGB come back as an invalid colour.
    QColor toQColor() const;
    static StoredColor fromQColor(const QColor &colour);
};

struct MouseMoveData
{
    using Stored = MouseMoveData;
    static constexpr ActionKind actionKind = ActionKind::mouseMove;

    Flag relative = 0;
    Flag useSavedPoint = 0;
    quint8 gap2[2] = {};
    QPoint target;
    StoredTime duration = -1;
    qint32 tickMs = 0;
    Flag autoTick = 0;
    Flag jitter = 0;
    quint8 gap22[2] = {};
    qint32 jitterX = 0;
    qint32 jitterY = 0;
    quint8 delayUnit = 0;
    quint8 gap33[3] = {};
    qint32 delayValue = 0;
};

struct MouseClickStored
{
    QPoint position;
    Flag moveFirst = 0;
    quint8 button = 0; // 0 left, 1 right, 2 middle
    quint8 action = 0; // 0 click, 1 double click, 2 press only, 3 release only
    quint8 gap11 = 0;
    qint32 holdMs = 100;
    qint32 doubleGapMs = 10;
    quint32 modifiersSlot = 0;
    quint8 delayUnit = 0;
    quint8 gap25[3] = {};
    qint32 delayValue = 0;
};
struct MouseClickData : MouseClickStored
{
    using Stored = MouseClickStored;
    static constexpr ActionKind actionKind = ActionKind::mouseClick;
    QList<int> modifiers; // Qt::Key_Shift, Key_Control, Key_Meta, Key_Alt
};

struct MouseRollerData
{
    using Stored = MouseRollerData;
    static constexpr ActionKind actionKind = ActionKind::mouseRoller;

    quint8 horizontal = 0;
    quint8 direction = 0; // 0 up or left, 1 down or right
    quint8 gap2[2] = {};
    qint32 steps = 0;
    qint32 deltaPerStep = 0;
    StoredTime duration = -1;
    quint8 delayUnit = 0;
    quint8 gap17[3] = {};
    qint32 delayValue = 0;
};

struct KeysetClideStored
{
    qint32 key = 0; // Qt key code
    quint8 action = 0; // 0 click, 1 press only, 2 release only
    quint8 gap5[3] = {};
    qint32 reserved = 0;
    quint32 modifiersSlot = 0;
    quint8 delayUnit = 0;
    quint8 gap17[3] = {};
    qint32 delayValue = 0;
};
struct KeysetClideData : KeysetClideStored
{
    using Stored = KeysetClideStored;
    static constexpr ActionKind actionKind = ActionKind::keysetclide;
    QList<int> modifiers;
};

struct KeysetInputStored
{
    quint32 textSlot = 0;
    qint32 repeat = 0;
    quint8 delayUnit = 0;
    quint8 gap9[3] = {};
    qint32 delayValue = 0;
};
struct KeysetInputData : KeysetInputStored
{
    using Stored = KeysetInputStored;
    static constexpr ActionKind actionKind = ActionKind::keysetInput;
    QString text;
};

struct KeysetKeyData
{
    using Stored = KeysetKeyData;
    static constexpr ActionKind actionKind = ActionKind::keysetKey;

    quint8 shortcut = 0; // 0 Ctrl+C, 1 V, 2 X, 3 A, 4 F, 5 Z, 6 Y
    quint8 delayUnit = 0;
    quint8 gap2[2] = {};
    qint32 delayValue = 0;
};

struct FindPictureStored
{
    quint8 pictureSlot[16] = {};
    Flag useArea = 0;
    quint8 gap17[3] = {};
    QPoint areaTopLeft;
    QPoint areaBottomRight;
    quint8 similarity = 0; // percent
    Flag fixedCount = 0;
    quint8 gap38[2] = {};
    qint32 count = 0;
    Flag untilFound = 0;
    quint8 intervalUnit = 0;
    quint8 gap46[2] = {};
    qint32 intervalValue = 0;
    Flag onFound = 0;
    quint8 mouseAction = 0;
    quint8 clickPoint = 0;
    quint8 foundNext = 0;
    qint8 foundStep = 0;
    Flag onMissing = 0;
    quint8 missingUnit = 0;
    quint8 gap59 = 0;
    qint32 missingValue = 0;
    quint8 missingNext = 0;
    quint8 gap65[3] = {};
    qint32 missingStep = 0;
    Flag macroMode = 0;
    Flag reportEach = 1;
    quint8 gap74[2] = {};
};
struct FindPictureData : FindPictureStored
{
    using Stored = FindPictureStored;
    static constexpr ActionKind actionKind = ActionKind::findPicture;
    QImage picture;
};

struct FindColorData
{
    using Stored = FindColorData;
    static constexpr ActionKind actionKind = ActionKind::findColor;

    StoredColor colour;
    Flag useArea = 0;
    quint8 gap17[3] = {};
    QPoint areaTopLeft;
    QPoint areaBottomRight;
    quint8 tolerance = 0; // 0..100
    Flag fixedCount = 0;
    quint8 gap38[2] = {};
    qint32 count = 0;
    Flag untilFound = 0;
    quint8 intervalUnit = 0;
    quint8 gap46[2] = {};
    qint32 intervalValue = 0;
    Flag onFound = 0;
    quint8 mouseAction = 0;
    quint8 foundNext = 0;
    qint8 foundStep = 0;
    Flag onMissing = 0;
    quint8 missingUnit = 0;
    quint8 gap58[2] = {};
    qint32 missingValue = 0;
    quint8 missingNext = 0;
    qint8 missingStep = 0;
    Flag macroMode = 0;
    Flag reportEach = 1;
};

// Note: here the failure wait's value comes before its unit.
struct LanguageStored
{
    quint32 textSlot = 0;
    Flag useArea = 0;
    quint8 gap5[3] = {};
    QPoint areaTopLeft;
    QPoint areaBottomRight;
    quint8 similarity = 0;
    Flag fixedCount = 0;
    quint8 gap26[2] = {};
    qint32 count = 0;
    Flag untilFound = 0;
    quint8 intervalUnit = 0;
    quint8 gap34[2] = {};
    qint32 intervalValue = 0;
    Flag onFound = 0;
    quint8 mouseAction = 0;
    quint8 clickPoint = 0;
    quint8 foundNext = 0;
    qint8 foundStep = 0;
    Flag onMissing = 0;
    quint8 gap46[2] = {};
    qint32 missingValue = 0;
    quint8 missingUnit = 0;
    quint8 missingNext = 0;
    qint8 missingStep = 0;
    Flag macroMode = 0;
    Flag reportEach = 1;
    quint8 gap57[3] = {};
};
struct LanguageData : LanguageStored
{
    using Stored = LanguageStored;
    static constexpr ActionKind actionKind = ActionKind::language;
    QString text;
};

struct MatchColorData
{
    using Stored = MatchColorData;
    static constexpr ActionKind actionKind = ActionKind::matchColor;

    StoredColor colour;
    QPoint point;
    quint8 tolerance = 0; // each 8-bit channel must differ by less than this
    Flag fixedCount = 0;
    quint8 gap26[2] = {};
    qint32 count = 0;
    Flag untilFound = 0;
    quint8 intervalUnit = 0;
    quint8 gap34[2] = {};
    qint32 intervalValue = 0;
    Flag onFound = 0;
    quint8 mouseAction = 0;
    quint8 foundNext = 0;
    qint8 foundStep = 0;
    Flag onMissing = 0;
    quint8 missingUnit = 0;
    quint8 gap46[2] = {};
    qint32 missingValue = 0;
    quint8 missingNext = 0;
    qint8 missingStep = 0;
    Flag macroMode = 1;
    Flag reportEach = 1;
};

struct StopData
{
    using Stored = StopData;
    static constexpr ActionKind actionKind = ActionKind::stop;

    Flag timed = 0; // 0 when unit is 6 (pause)
    quint8 gap1[3] = {};
    qint32 value = 0;
    quint8 unit = 0;
    quint8 gap9[3] = {};
};

struct RandomStopData
{
    using Stored = RandomStopData;
    static constexpr ActionKind actionKind = ActionKind::randomStop;

    qint32 firstValue = 0;
    quint8 firstUnit = 0;
    quint8 gap5[3] = {};
    qint32 secondValue = 0;
    quint8 secondUnit = 0;
    quint8 gap13[3] = {};
};

// Kinds 12 and 13 share one layout.
struct FileStepStored
{
    quint8 fileListIndex = 0;
    quint8 gap1[3] = {};
    quint32 pathSlot = 0;
};
struct MousePlaybackData : FileStepStored
{
    using Stored = FileStepStored;
    static constexpr ActionKind actionKind = ActionKind::mousePlayback;
    QString path; // the recording without ".tvmr"
};
struct InsertMacroData : FileStepStored
{
    using Stored = FileStepStored;
    static constexpr ActionKind actionKind = ActionKind::insertMacro;
    QString path; // the macro file, with ".tvmc"
};

struct CycleData
{
    using Stored = CycleData;
    static constexpr ActionKind actionKind = ActionKind::cycle;

    qint32 loopStart = 0;
    Flag loopForever = 0; // "forever" is taken by a Qt keyword macro
    quint8 gap5[3] = {};
    qint32 passes = 0;
    quint8 afterLoop = 0;
    quint8 gap13[3] = {};
    qint32 afterStep = 0;
};

struct JumpIndexData
{
    using Stored = JumpIndexData;
    static constexpr ActionKind actionKind = ActionKind::jumpIndex;

    qint32 target = 0;
    Flag returnBack = 0;
    quint8 gap5[3] = {};
    qint32 returnSteps = 0;
    qint32 maxJumps = 0; // -1 unlimited
    quint8 afterMax = 0;
    quint8 gap17[3] = {};
    qint32 afterStep = 0;
};

struct IfjumpIndexStored
{
    qint32 judgeStep = 0;
    Flag okJump = 0;
    quint8 gap5[3] = {};
    qint32 okStep = 0;
    Flag okRunMacro = 0;
    quint8 gap13[3] = {};
    quint32 okMacroSlot = 0;
    Flag failJump = 0;
    quint8 gap21[3] = {};
    qint32 failStep = 0;
    Flag failRunMacro = 0;
    quint8 gap29[3] = {};
    quint32 failMacroSlot = 0;
};
struct IfjumpIndexData : IfjumpIndexStored
{
    using Stored = IfjumpIndexStored;
    static constexpr ActionKind actionKind = ActionKind::IfjumpIndex;
    QString okMacro;
    QString failMacro;
};

struct StopMacroData
{
    using Stored = StopMacroData;
    static constexpr ActionKind actionKind = ActionKind::stopMacro;
    quint8 scope = 0; // 1 end this macro, 0 end the whole run
};

struct ExeStored
{
    Flag start = 0; // 1 start the program, 0 close it
    quint8 programIndex = 0;
    quint8 gap2[2] = {};
    quint32 pathSlot = 0;
    quint32 nameSlot = 0;
    quint32 argumentsSlot = 0;
    quint8 delayUnit = 0;
    quint8 gap17[3] = {};
    qint32 delayValue = 0;
};
struct ExeData : ExeStored
{
    using Stored = ExeStored;
    static constexpr ActionKind actionKind = ActionKind::exe;
    QString path;
    QString name;
    QStringList arguments;
};

// Kinds 19 and 20 share one layout.
struct OpenStepStored
{
    quint32 textSlot = 0;
    quint8 delayUnit = 0;
    quint8 gap5[3] = {};
    qint32 delayValue = 0;
};
struct WebData : OpenStepStored
{
    using Stored = OpenStepStored;
    static constexpr ActionKind actionKind = ActionKind::web;
    QString url;
};
struct FileData : OpenStepStored
{
    using Stored = OpenStepStored;
    static constexpr ActionKind actionKind = ActionKind::file;
    QString path;
};

struct ComputerData
{
    using Stored = ComputerData;
    static constexpr ActionKind actionKind = ActionKind::computer;
    quint8 action = 0; // 0 shut down, 1 restart, 2 hibernate, 3 sleep
};

// One macro step. A step list owns the records of its nodes; the record is shared between
// copies of a node (a node is passed by value) and released with the last of them. `kind` may
// be outside 0..21 when it came from a damaged file; such a node has no record.
struct MacroDialogNode
{
    std::shared_ptr<void> record;
    int kind = -1;

    bool hasRecord() const { return record != nullptr; }
    // The record as its type, or nullptr when the node holds another kind or none.
    template <class T> T *as() const
    {
        return kind == int(T::actionKind) ? static_cast<T *>(record.get()) : nullptr;
    }
};
using StepList = QList<MacroDialogNode>;

// The four texts of a step row.
struct StringQuad
{
    QString iconPath;
    QString title;
    QString parameters;
    QString delayText;
};

// A node owning a copy of `record`.
template <class T> MacroDialogNode makeActionNode(T record)
{
    return MacroDialogNode { std::make_shared<T>(std::move(record)), int(T::actionKind) };
}

// A node with a default-constructed record of `kind`; no record for a kind outside 0..21.
MacroDialogNode createActionData(int kind);
// A node with a new record that copies `record` (of `kind`); no record when `record` is null
// or the kind is outside 0..21, and `kind` is carried either way.
MacroDialogNode cloneActionData(const void *record, int kind);
inline MacroDialogNode cloneActionData(const MacroDialogNode &node)
{
    return cloneActionData(node.record.get(), node.kind);
}
// Copies the record of `source` onto the existing record of `target` (which keeps its
// address). False, changing nothing, when the kinds differ, are out of range or a record is
// missing.
bool assignActionData(const MacroDialogNode &target, const MacroDialogNode &source);

// The record's stored bytes, exactly the kind's size (empty for a bad kind or no record).
QByteArray actionDataBytes(const void *record, int kind);
inline QByteArray actionDataBytes(const MacroDialogNode &node)
{
    return actionDataBytes(node.record.get(), node.kind);
}
// Overwrites the stored part of `record` from `bytes`: bytes beyond the kind's size are
// ignored, missing ones read as 0. Texts, lists and pictures are left alone. Returns false
// when `bytes` was shorter than the record (it was still filled as said).
bool loadActionDataBytes(void *record, int kind, const QByteArray &bytes);
