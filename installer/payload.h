#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace installer {

// One file the installer carries.
struct PayloadEntry
{
    QString folder; // below the install directory: empty or ending in "/"
    QString fileName;
    int mode = 0644; // permission bits of the installed file
    int progress = 0; // announced once the file is written
    QByteArray bytes; // the content (usually not owned: it lies in the program image)
};
using Payload = QList<PayloadEntry>;

// The files linked into Quorel by the build. Defined in a source generated for the executable
// only, so the programs and tests that use the installer's parts do not carry it.
Payload embeddedPayload();

} // namespace installer
