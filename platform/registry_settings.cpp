/*
 * Presents one registry key through a queue of pending changes layered over fresh snapshots of the
 * stores. setValue, remove and removeKey only append to m_pending; typedValue and childKeys replay
 * that queue over the snapshot, so unsynced changes are already visible through this object. sync
 * replays the same queue inside RegistryStore::modify against the file as it is at that moment,
 * and keeps the queue when writing fails; the destructor calls sync.
 */
#include "platform/registry_settings.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRegistry)

namespace platform {

RegistrySettings::RegistrySettings(const QString &keyPath, RegView view, RegScope scope)
    : m_keyPath(keyPath)
    , m_scope(scope)
{
    // An unparseable path leaves m_valid false: reads then see an empty snapshot and sync returns
    // false without writing.
    m_valid = regSplitPath(keyPath, view, &m_hive, &m_path);
    if (!m_valid) {
        qCWarning(lcRegistry).noquote() << "not a registry key path:" << keyPath;
        m_status = AccessError;
    }
}

RegistrySettings::~RegistrySettings()
{
    sync();
}

RegKeySnapshot RegistrySettings::snapshot() const
{
    return m_valid ? regReadKey(m_hive, m_path, m_scope) : RegKeySnapshot();
}

std::optional<RegValue> RegistrySettings::typedValue(const QString &name) const
{
    // The newest pending change of that name wins over what the stores hold.
    for (int i = m_pending.size() - 1; i >= 0; --i) {
        const Change &c = m_pending[i];
        // A RemoveKey met before any change of that name hides the value, even one the stores
        // still hold.
        if (c.kind == Change::RemoveKey)
            return std::nullopt;
        if (regFold(c.value.name) == regFold(name))
            return c.kind == Change::Set ? std::optional<RegValue>(c.value) : std::nullopt;
    }
    const RegKeySnapshot snap = snapshot();
    const auto it = snap.values.constFind(regFold(name));
    if (it == snap.values.constEnd())
        return std::nullopt;
    return *it;
}

QVariant RegistrySettings::value(const QString &name, const QVariant &defaultValue) const
{
    const auto v = typedValue(name);
    return v ? v->data : defaultValue;
}

void RegistrySettings::setValue(const QString &name, const QVariant &value)
{
    // Any type not listed, such as bool or double, is stored as REG_SZ text through toString.
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt: setValue(name, RegType::Dword, QVariant(value.toUInt())); return;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: setValue(name, RegType::Qword, QVariant(value.toULongLong())); return;
    case QMetaType::QByteArray: setValue(name, RegType::Binary, value); return;
    case QMetaType::QStringList: setValue(name, RegType::MultiSz, value); return;
    default: setValue(name, RegType::Sz, QVariant(value.toString())); return;
    }
}

// Converts the data to the QVariant type that value() documents for the RegType, so a read before
// and after sync gives the same type.
void RegistrySettings::setValue(const QString &name, RegType type, const QVariant &value)
{
    QVariant data;
    switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz: data = value.toString(); break;
    case RegType::Dword: data = value.toUInt(); break;
    case RegType::Qword: data = value.toULongLong(); break;
    case RegType::Binary: data = value.toByteArray(); break;
    case RegType::MultiSz: data = value.toStringList(); break;
    }
    m_pending.append({ Change::Set, RegValue { name, type, data } });
}

void RegistrySettings::remove(const QString &name)
{
    m_pending.append({ Change::Remove, RegValue { name, RegType::Sz, QVariant() } });
}

void RegistrySettings::removeKey()
{
    m_pending.append({ Change::RemoveKey, RegValue() });
}

QStringList RegistrySettings::childKeys() const
{
    const RegKeySnapshot snap = snapshot();
    QMap<QString, QString> names;
    for (const RegValue &v : snap.values)
        names.insert(regFold(v.name), v.name);
    // Replays the queue in order over the stored names, keyed by folded name so Foo and foo count
    // once; the result is ordered by folded name.
    for (const Change &c : m_pending) {
        if (c.kind == Change::RemoveKey)
            names.clear();
        else if (c.kind == Change::Set)
            names.insert(regFold(c.value.name), c.value.name);
        else
            names.remove(regFold(c.value.name));
    }
    return names.values();
}

QStringList RegistrySettings::childGroups() const
{
    // Reads only the stores; pending changes, removeKey included, do not show here.
    return snapshot().subkeys;
}

bool RegistrySettings::sync()
{
    if (m_pending.isEmpty() || !m_valid)
        return m_valid;
    // With RegScope::Both, registryStoreForWriting picks the system store only for
    // HKEY_LOCAL_MACHINE when running as root, otherwise the per-user store.
    RegistryStore &store = m_scope == RegScope::System ? systemRegistryStore()
        : m_scope == RegScope::User                    ? userRegistryStore()
                                                       : registryStoreForWriting(m_hive);
    const QList<Change> changes = m_pending;
    const QString path = m_path;
    bool damaged = false;
    QString error;
    const bool ok = store.modify(
        m_hive,
        [&](RegHiveData &hive) {
            for (const Change &c : changes) {
                // RemoveKey deletes the subtree, and a later Set in the same queue recreates the
                // key through regEnsureKey.
                if (c.kind == Change::RemoveKey) {
                    regRemoveKeyTree(hive, path);
                    continue;
                }
                RegKeyData &key = regEnsureKey(hive, path);
                const QString folded = regFold(c.value.name);
                if (c.kind == Change::Remove) {
                    key.values.remove(folded);
                    continue;
                }
                RegValue v = c.value;
                // A value that exists keeps the spelling it was created with.
                const auto old = key.values.constFind(folded);
                if (old != key.values.constEnd())
                    v.name = old->name;
                key.values.insert(folded, v);
            }
        },
        &error, &damaged);
    // A store file that fails to parse gives FormatError; a folder, lock or write failure gives
    // AccessError. On failure m_pending is kept, so the next sync or the destructor tries again.
    m_status = ok ? NoError : damaged ? FormatError : AccessError;
    m_errorString = ok ? QString() : error;
    if (ok)
        m_pending.clear();
    return ok;
}

} // namespace platform
