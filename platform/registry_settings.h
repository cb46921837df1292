#pragma once

#include "platform/registry_store.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// The product's own keys. Our programs see the registry as the 32-bit programs they once were
// (RegView::Wow32), so both lie below SOFTWARE\WOW6432Node in the store.
inline const QString kProductKeyPath = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo");
inline const QString kUninstallEntryPath = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plenvo");

// A QSettings-like face over one registry key. Reads look at the per-user store, then the
// system store; changes are kept until sync() (or destruction) and then written together,
// atomically, merged into whatever other programs wrote meanwhile.
class RegistrySettings
{
public:
    enum Status { NoError, AccessError, FormatError };

    explicit RegistrySettings(
        const QString &keyPath, RegView view = RegView::Wow32, RegScope scope = RegScope::Both);
    ~RegistrySettings();
    RegistrySettings(const RegistrySettings &) = delete;
    RegistrySettings &operator=(const RegistrySettings &) = delete;

    // QString for REG_SZ and REG_EXPAND_SZ, uint for REG_DWORD, qulonglong for REG_QWORD,
    // QByteArray for REG_BINARY, QStringList for REG_MULTI_SZ; defaultValue when missing.
    QVariant value(const QString &name, const QVariant &defaultValue = QVariant()) const;
    // The value as text; empty when missing.
    QString text(const QString &name) const { return value(name).toString(); }
    std::optional<RegValue> typedValue(const QString &name) const;
    bool contains(const QString &name) const { return typedValue(name).has_value(); }

    // The type follows the QVariant: QString REG_SZ, int and uint REG_DWORD, qlonglong and
    // qulonglong REG_QWORD, QByteArray REG_BINARY, QStringList REG_MULTI_SZ.
    void setValue(const QString &name, const QVariant &value);
    void setValue(const QString &name, RegType type, const QVariant &value);
    void remove(const QString &name);
    // Removes the key with everything below it.
    void removeKey();

    QStringList childKeys() const; // value names
    QStringList childGroups() const; // subkey names

    // Writes the pending changes. False (and status() tells why) when they could not be written.
    bool sync();
    Status status() const { return m_status; }
    // What the last failed sync() met, in words (a full disk, a lock held by another program).
    QString errorString() const { return m_errorString; }
    QString keyPath() const { return m_keyPath; }
    bool isValid() const { return m_valid; }

private:
    struct Change
    {
        enum Kind { Set, Remove, RemoveKey } kind;
        RegValue value;
    };
    RegKeySnapshot snapshot() const;

    QString m_keyPath;
    RegScope m_scope;
    RegHive m_hive = RegHive::LocalMachine;
    QString m_path;
    bool m_valid = false;
    Status m_status = NoError;
    QString m_errorString;
    QList<Change> m_pending;
};

} // namespace platform
