/*
 * Places bytes so the path cannot be opened for reading, in one of three ways, and reads them back
 * afterwards. The folder way keeps the bytes in a file named "inside" under the folder, so both
 * placing and reading append that name.
 */
#include "support/unopenable_file.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <unistd.h>

namespace testsupport {

namespace {

const QString kInside = QStringLiteral("/inside");

} // namespace

void addUnopenableRows()
{
    QTest::addColumn<Unopenable>("unopenable");
    QTest::newRow("folder") << Unopenable::Folder;
    // Root (effective uid 0) skips the permission rows, since mode bits do not stop it; only the
    // folder row remains.
    if (::geteuid() == 0)
        return;
    QTest::newRow("write only") << Unopenable::WriteOnly;
    QTest::newRow("no permission") << Unopenable::NoPermission;
}

bool placeUnopenable(const QString &path, Unopenable how, const QByteArray &bytes)
{
    const bool folder = how == Unopenable::Folder;
    if (folder && !QDir().mkpath(path))
        return false;
    QFile file(folder ? path + kInside : path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    switch (how) {
    case Unopenable::Folder: return true;
    case Unopenable::WriteOnly: return file.setPermissions(QFileDevice::WriteOwner);
    case Unopenable::NoPermission: return file.setPermissions({});
    }
    return false;
}

QByteArray readUnopenable(const QString &path, Unopenable how)
{
    QFile file(how == Unopenable::Folder ? path + kInside : path);
    if (how != Unopenable::Folder)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace testsupport
