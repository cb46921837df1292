/*
 * Answers the Win32-style registry calls from snapshots. regOpenKeyEx reads a key through
 * regReadKey and files it under a new counter handle in a table guarded by handlesMutex.
 * regEnumKeyEx and regQueryValueEx answer only from that stored snapshot, so store writes made
 * after opening stay unseen until the key is reopened, and regCloseKey drops the entry. The two
 * predefined hive handles are never put in the table.
 */
#include "platform/registry_api.h"

#include "platform/registry_store.h"

#include <QHash>
#include <QMutex>
#include <QtEndian>

#include <cstring>

namespace platform {

namespace {

// A handle's entry holds its hive and the key as read at opening; a key opened below it joins the
// snapshot's spelled path with the subkey.
struct OpenKey
{
    RegHive hive;
    RegKeySnapshot snapshot;
};

QMutex handlesMutex;
QHash<RegKey, OpenKey> &handles()
{
    static QHash<RegKey, OpenKey> h;
    return h;
}
// Handles are small counters well away from the predefined hive values.
RegKey nextHandle = 0x1000;

bool hiveOf(RegKey key, RegHive *hive)
{
    if (key == kHkeyLocalMachine)
        *hive = RegHive::LocalMachine;
    else if (key == kHkeyCurrentUser)
        *hive = RegHive::CurrentUser;
    else
        return false;
    return true;
}

// Dword 1 gives the bytes 01 00 00 00, a MultiSz of a and b gives a, zero, b, zero, zero, and an
// empty Sz is a single zero byte.
QByteArray valueBytes(const RegValue &v)
{
    switch (v.type) {
    case RegType::Sz:
    case RegType::ExpandSz: return v.data.toString().toLocal8Bit() + '\0';
    case RegType::MultiSz: {
        QByteArray out;
        for (const QString &s : v.data.toStringList())
            out += s.toLocal8Bit() + '\0';
        return out + '\0';
    }
    case RegType::Dword: {
        QByteArray out(4, '\0');
        qToLittleEndian<quint32>(v.data.toUInt(), out.data());
        return out;
    }
    case RegType::Qword: {
        QByteArray out(8, '\0');
        qToLittleEndian<quint64>(v.data.toULongLong(), out.data());
        return out;
    }
    case RegType::Binary: return v.data.toByteArray();
    }
    return QByteArray();
}

} // namespace

long regOpenKeyEx(RegKey parent, const char *subKey, quint32, quint32 samDesired, RegKey *result)
{
    if (!result)
        return kErrorInvalidParameter;
    const QString sub = QString::fromLocal8Bit(subKey ? subKey : "");
    RegHive hive;
    QString path;
    if (hiveOf(parent, &hive)) {
        // The view is applied only below a hive: a path under an open key was already mapped when
        // that key was opened, so samDesired has no effect there.
        const RegView view = (samDesired & kKeyWow64_64Key) ? RegView::Native : RegView::Wow32;
        path = regMapView(hive, sub, view);
    } else {
        QMutexLocker lock(&handlesMutex);
        const auto it = handles().constFind(parent);
        if (it == handles().constEnd())
            return kErrorInvalidHandle;
        hive = it->hive;
        path = it->snapshot.path + QLatin1Char('\\') + sub;
    }
    OpenKey key { hive, regReadKey(hive, path) };
    if (!key.snapshot.exists)
        return key.snapshot.damaged ? kErrorRegistryCorrupt : kErrorFileNotFound;
    QMutexLocker lock(&handlesMutex);
    *result = nextHandle++;
    handles().insert(*result, key);
    return kErrorSuccess;
}

long regEnumKeyEx(RegKey key, quint32 index, char *name, quint32 *nameChars)
{
    if (!name || !nameChars)
        return kErrorInvalidParameter;
    QMutexLocker lock(&handlesMutex);
    const auto it = handles().constFind(key);
    if (it == handles().constEnd())
        return kErrorInvalidHandle;
    const QStringList &subkeys = it->snapshot.subkeys;
    if (index >= quint32(subkeys.size()))
        return kErrorNoMoreItems;
    const QByteArray bytes = subkeys[int(index)].toLocal8Bit();
    // A name of 5 bytes needs *nameChars of at least 6; on failure *nameChars keeps the caller's
    // value.
    if (quint32(bytes.size()) + 1 > *nameChars)
        return kErrorMoreData;
    std::memcpy(name, bytes.constData(), size_t(bytes.size()) + 1);
    *nameChars = quint32(bytes.size());
    return kErrorSuccess;
}

long regQueryValueEx(RegKey key, const char *valueName, quint32 *type, quint8 *data, quint32 *dataBytes)
{
    if (data && !dataBytes)
        return kErrorInvalidParameter;
    RegValue value;
    {
        QMutexLocker lock(&handlesMutex);
        const auto it = handles().constFind(key);
        if (it == handles().constEnd())
            return kErrorInvalidHandle;
        const auto v
            = it->snapshot.values.constFind(regFold(QString::fromLocal8Bit(valueName ? valueName : "")));
        if (v == it->snapshot.values.constEnd())
            return kErrorFileNotFound;
        value = *v;
    }
    const QByteArray bytes = valueBytes(value);
    if (type)
        *type = quint32(value.type);
    if (!dataBytes)
        return kErrorSuccess;
    // The needed size is stored before the buffer check, so a too-small buffer still learns it,
    // and a null data pointer only asks for it.
    const quint32 room = *dataBytes;
    *dataBytes = quint32(bytes.size());
    if (!data)
        return kErrorSuccess;
    if (quint32(bytes.size()) > room)
        return kErrorMoreData;
    std::memcpy(data, bytes.constData(), size_t(bytes.size()));
    return kErrorSuccess;
}

// Closing a predefined hive handle succeeds without touching the table; an unknown or already
// closed handle gives kErrorInvalidHandle.
long regCloseKey(RegKey key)
{
    if (key == kHkeyLocalMachine || key == kHkeyCurrentUser)
        return kErrorSuccess;
    QMutexLocker lock(&handlesMutex);
    return handles().remove(key) ? kErrorSuccess : kErrorInvalidHandle;
}

} // namespace platform
