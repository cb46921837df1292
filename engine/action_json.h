#pragma once

// One step of a macro file as JSON: "data" holds the record's stored bytes in Base64, the
// per-kind keys ("data_QString", "data_photo", ...) hold its texts, lists and picture.

#include "engine/action_records.h"

#include <QJsonObject>

// The step object without "ST"; empty for no record or a kind outside 0..21.
QJsonObject actionToJson(const void *record, int kind);
inline QJsonObject actionToJson(const MacroDialogNode &node)
{
    return actionToJson(node.record.get(), node.kind);
}

// A new node from a step object. "ST" that is missing or not a whole number reads as 0; a kind
// outside 0..21 gives a node without record. A "data" shorter than the record is zero-filled;
// `damaged`, when given, is set when either happened.
MacroDialogNode actionFromJson(const QJsonObject &step, bool *damaged = nullptr);
// The same, for the reader of nested macros.
inline MacroDialogNode jsonToAction(const QJsonObject &step, bool *damaged = nullptr)
{
    return actionFromJson(step, damaged);
}

// The picture of a find-picture step in a file: PNG bytes, and back from any image format
// the data holds (a null image for no data, no image, or an image too large to be a template).
QByteArray encodePicture(const QImage &picture);
QImage decodePicture(const QByteArray &data);
