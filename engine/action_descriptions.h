#pragma once

// The texts of a step row: what a step does, computed from its kind and record.

#include "engine/action_records.h"

#include <functional>

// The display name of a Qt key code (the key-capture edit's name table).
using KeyNameFunction = std::function<QString(int key)>;

// {icon path, title, parameter text, delay text}. Title, parameters and delay are empty for a
// kind outside 0..21 or a node without record. `keyName` names the key of kind 3.
StringQuad describeAction(int kind, const void *record, const KeyNameFunction &keyName);
inline StringQuad describeAction(const MacroDialogNode &node, const KeyNameFunction &keyName)
{
    return describeAction(node.kind, node.record.get(), keyName);
}

// The short text of a wait: value and unit ("10ms(毫秒)", "2m(分)"), "暂停" for the pause.
QString delayText(quint8 unit, qint32 value);
