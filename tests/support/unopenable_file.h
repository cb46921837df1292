#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace testsupport {

// Ways a file can be there and still not open for reading.
enum class Unopenable {
    Folder, // a folder stands in its place (its bytes are in a file "inside" it)
    WriteOnly, // may be written (so replaced) but not read
    NoPermission,
};

// Adds the column "unopenable" with a row for each way; the modes only for a user, as root opens
// whatever the mode says.
void addUnopenableRows();
// Puts bytes at path in that way. False when it could not.
bool placeUnopenable(const QString &path, Unopenable how, const QByteArray &bytes);
// The bytes of what was placed in that way, now at path (it was moved there); its mode is
// opened up to read them.
QByteArray readUnopenable(const QString &path, Unopenable how);

} // namespace testsupport

Q_DECLARE_METATYPE(testsupport::Unopenable)
