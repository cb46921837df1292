#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One configurable global hot key. Raw bytes of the state file: the layout is the file format.
struct HotKeyData
{
    char keyText[50] = {}; // UTF-8, zero-terminated within the field
    char pad0[2] = {};
    std::int32_t modifier = 0; // one Qt keyboard modifier, or 0
    std::int32_t key = 0; // Qt key code, 0 for none
};

// The settings record: the first 564 bytes of the state file "/Event1.tvmr", byte for byte.
// Padding and reserved bytes are carried through loads and saves unchanged.
struct SetUpRecord
{
    std::int32_t pressMs = 0;
    std::uint8_t randomIntervalOn = 0;
    char pad0[3] = {};
    std::int32_t randomIntervalMaxMs = 0; // also the amplitude of the playback jitter
    std::uint8_t jitterOn = 0;
    char pad1[3] = {};
    std::int32_t jitterXpx = 0;
    std::int32_t jitterYpx = 0;
    std::int32_t clickCountdownS = 0;
    std::uint8_t recordClicks = 0;
    std::uint8_t recordWheel = 0;
    std::uint8_t recordMoves = 0;
    std::uint8_t keepIntervals = 0;
    std::uint8_t randomPlaybackDelayOn = 0; // no control sets it; kept as loaded
    char reserved0[7] = {};
    std::uint8_t editorJitterOn = 0;
    char pad2[3] = {};
    std::int32_t editorJitterXpx = 0;
    std::int32_t editorJitterYpx = 0;
    std::int32_t recordCountdownS = 0;
    HotKeyData hotKeys[5];
    std::uint8_t showFloatingBall = 0;
    std::uint8_t autoHideMainWindow = 0;
    std::uint8_t closeToTray = 0;
    char outputDir[200] = {}; // UTF-8, zero-terminated within the field
    char pad3[1] = {};
    std::int32_t fixedDelayMs = 10;

    // The default record: all zero but fixedDelayMs.
    SetUpRecord() = default;

    QString outputDirText() const;
};

static_assert(std::is_standard_layout<HotKeyData>::value && std::is_trivially_copyable<HotKeyData>::value);
static_assert(sizeof(HotKeyData) == 60);
static_assert(offsetof(HotKeyData, keyText) == 0);
static_assert(offsetof(HotKeyData, modifier) == 52);
static_assert(offsetof(HotKeyData, key) == 56);

static_assert(std::is_standard_layout<SetUpRecord>::value && std::is_trivially_copyable<SetUpRecord>::value);
static_assert(sizeof(SetUpRecord) == 564);
static_assert(offsetof(SetUpRecord, pressMs) == 0);
static_assert(offsetof(SetUpRecord, randomIntervalOn) == 4);
static_assert(offsetof(SetUpRecord, randomIntervalMaxMs) == 8);
static_assert(offsetof(SetUpRecord, jitterOn) == 12);
static_assert(offsetof(SetUpRecord, jitterXpx) == 16);
static_assert(offsetof(SetUpRecord, jitterYpx) == 20);
static_assert(offsetof(SetUpRecord, clickCountdownS) == 24);
static_assert(offsetof(SetUpRecord, recordClicks) == 28);
static_assert(offsetof(SetUpRecord, recordWheel) == 29);
static_assert(offsetof(SetUpRecord, recordMoves) == 30);
static_assert(offsetof(SetUpRecord, keepIntervals) == 31);
static_assert(offsetof(SetUpRecord, randomPlaybackDelayOn) == 32);
static_assert(offsetof(SetUpRecord, editorJitterOn) == 40);
static_assert(offsetof(SetUpRecord, editorJitterXpx) == 44);
static_assert(offsetof(SetUpRecord, editorJitterYpx) == 48);
static_assert(offsetof(SetUpRecord, recordCountdownS) == 52);
static_assert(offsetof(SetUpRecord, hotKeys) == 56);
static_assert(offsetof(SetUpRecord, showFloatingBall) == 356);
static_assert(offsetof(SetUpRecord, autoHideMainWindow) == 357);
static_assert(offsetof(SetUpRecord, closeToTray) == 358);
static_assert(offsetof(SetUpRecord, outputDir) == 359);
static_assert(offsetof(SetUpRecord, fixedDelayMs) == 560);

namespace MyDefine {

// The text of a fixed-size UTF-8 field: up to its first zero byte, never past the field.
QString fieldText(const char *field, std::size_t size);

// Writes text into a fixed-size UTF-8 field: zero-fills it, then copies as much of the text as
// fits before a final zero byte, cut at a character boundary. False when the text was cut.
bool setFieldText(char *field, std::size_t size, const QString &text);

// A record from raw state-file bytes. Bytes the data lacks (a short or truncated file) come
// from the default record; bytes past 564 are not read.
SetUpRecord settingsFromBytes(const QByteArray &data);

// "/Event1.tvmr" in the application data folder.
QString stateFilePath();

// Fills dest with the stored settings, or the default record when the state file cannot be
// read; returns dest.
SetUpRecord *readSettings(SetUpRecord *dest);

} // namespace MyDefine
