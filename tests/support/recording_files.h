#pragma once

#include "engine/recording_reader.h"

#include <QList>
#include <QString>

namespace testsupport {

MouseEventRecord mouseEvent(int code, int delay, int x, int y, int wheelDelta = 0);

// Writes the events as a recording file, each line ended by eol.
bool writeRecording(const QString &path, const QList<MouseEventRecord> &events, const char *eol = "\n");

} // namespace testsupport
