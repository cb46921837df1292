/*
 * Derives a stable machine SID from the host name and machine id that an IdentitySource provides.
 * The default source reads them from the system, and tests may swap it through the Instance
 * holder.
 */
#include "platform/identity.h"

#include "platform/instance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>
#include <QtEndian>

namespace platform {

namespace {

class SystemIdentitySource : public IdentitySource
{
public:
    QString hostName() override { return QSysInfo::machineHostName(); }

    QByteArray machineId() override
    {
        // The D-Bus copy serves systems that keep the id only there.
        for (const char *path : { "/etc/machine-id", "/var/lib/dbus/machine-id" }) {
            QFile f(QString::fromLatin1(path));
            if (f.open(QIODevice::ReadOnly))
                return f.read(64).trimmed();
        }
        return QByteArray();
    }
};

Instance<IdentitySource> &holder()
{
    static Instance<IdentitySource> instance([] { return std::make_unique<SystemIdentitySource>(); });
    return instance;
}

bool validMachineId(const QByteArray &id)
{
    // Requires exactly 32 hex digits. Either letter case is accepted, even though machineSidString
    // lowercases the id first.
    if (id.size() != 32)
        return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

IdentitySource &identitySource()
{
    return holder().get();
}

std::unique_ptr<IdentitySource> setIdentitySource(std::unique_ptr<IdentitySource> replacement)
{
    return holder().replace(std::move(replacement));
}

QString machineSidString()
{
    IdentitySource &source = identitySource();
    if (source.hostName().isEmpty())
        return QString();
    // Lowercased so that an id written in upper case hashes the same as its lowercase form.
    const QByteArray id = source.machineId().toLower();
    if (!validMachineId(id))
        return QString();
    // The machine id should not leave the computer as it is: only an application-specific
    // hash of it does.
    const QByteArray digest
        = QCryptographicHash::hash("plenvo machine sid:" + id, QCryptographicHash::Sha256);
    QString sid = QStringLiteral("S-1-5-21");
    // Each of the three numbers is four consecutive digest bytes read little-endian as an unsigned
    // 32-bit value, so each lies between 0 and 4294967295. The text is therefore the same on any
    // host byte order.
    for (int i = 0; i < 3; ++i)
        sid += QLatin1Char('-') + QString::number(qFromLittleEndian<quint32>(digest.constData() + 4 * i));
    return sid;
}

} // namespace platform
