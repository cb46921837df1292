#pragma once

#include <QStringList>

// What the stand-ins for the outside programs share: each start is written as one line
// "<ISO time>\t<program>\t<arguments separated by tabs>" to the file PLENVO_STANDIN_LOG names,
// or else to plenvo/standin-starts.log in the user's data folder.
bool recordStart(const QString &program, const QStringList &arguments);
