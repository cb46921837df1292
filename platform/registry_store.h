#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The registry that Plenvo, Quorel and Uninstall share: files of our own, one per hive, in a
// system store (written by a root install, readable by everyone) and a per-user store that is
// read first. Never QSettings on a "HKEY_..." path: on Linux it silently writes an INI file into
// the current folder.
namespace platform {

// Windows' value type numbers, so stored values keep the meaning they have there.
enum class RegType : quint32 {
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    MultiSz = 7,
    Qword = 11,
};

enum class RegHive { LocalMachine, CurrentUser };

// Where SOFTWARE\X of HKEY_LOCAL_MACHINE lies: the 32-bit view sees SOFTWARE\WOW6432Node\X.
enum class RegView { Native, Wow32 };

// One value: the name keeps the case it was created with; data is a QString (Sz, ExpandSz),
// quint32 (Dword), quint64 (Qword), QByteArray (Binary) or QStringList (MultiSz).
struct RegValue
{
    QString name;
    RegType type = RegType::Sz;
    QVariant data;
};

// One key of a hive. path is below the hive ("SOFTWARE\Plenvo"), in the case of creation.
struct RegKeyData
{
    QString path;
    QMap<QString, RegValue> values; // by folded name
};

// A whole hive, keys by folded path. Every ancestor of a key is a key of its own.
using RegHiveData = QMap<QString, RegKeyData>;

// Case folding of key paths and value names (Windows compares them without case).
QString regFold(const QString &name);

// Splits "HKEY_LOCAL_MACHINE\SOFTWARE\Plenvo" (also "HKLM\...", "/" as separator) into its hive
// and the path below it, with the view applied. False for an unknown hive.
bool regSplitPath(const QString &fullPath, RegView view, RegHive *hive, QString *path);
// The path below a hive as the given view stores it.
QString regMapView(RegHive hive, const QString &path, RegView view);
QString regHiveName(RegHive hive);

// One store folder: a file per hive, read without locks (files are replaced whole) and written
// under a lock file, merging the change into what is on disk at that moment.
class RegistryStore
{
public:
    explicit RegistryStore(QString folder, bool worldReadable);

    const QString &folder() const { return m_folder; }
    // Makes the folder, readable by others only for a world-readable store. False with why.
    bool makeFolder(QString *error = nullptr) const;
    QString hiveFile(RegHive hive) const;

    // The hive as it is now; an absent file is an empty hive. A damaged file is reported and
    // gives nullopt (error says why).
    std::optional<RegHiveData> load(RegHive hive, QString *error = nullptr) const;

    // Applies edit to the hive as it is on disk, under the lock, and replaces the file
    // atomically. Refuses (false) when the file is damaged: it is never rewritten from nothing.
    bool modify(RegHive hive, const std::function<void(RegHiveData &)> &edit, QString *error = nullptr,
        bool *damaged = nullptr);

private:
    QString m_folder;
    bool m_worldReadable;
};

// The two stores. PLENVO_REGISTRY_ROOT=<dir> puts them at <dir>/system and <dir>/user.
RegistryStore &systemRegistryStore();
RegistryStore &userRegistryStore();
// Where writes to a hive go: HKEY_LOCAL_MACHINE into the system store when we run as root,
// everything else into the per-user store.
RegistryStore &registryStoreForWriting(RegHive hive);
// Which stores a read looks at: user first, then system.
enum class RegScope { Both, System, User };
QList<RegistryStore *> registryStoresForReading(RegScope scope);

// A key as the reader sees it, the per-user store's values shadowing the system's.
struct RegKeySnapshot
{
    bool exists = false;
    QString path;
    QStringList subkeys; // names in creation case, sorted without case, no duplicates
    QMap<QString, RegValue> values;
    bool damaged = false; // a store file could not be read
};
RegKeySnapshot regReadKey(RegHive hive, const QString &path, RegScope scope = RegScope::Both);

// Edits on a parsed hive (used by the writers; creating a key creates its ancestors).
RegKeyData &regEnsureKey(RegHiveData &hive, const QString &path);
void regRemoveKeyTree(RegHiveData &hive, const QString &path);

} // namespace platform
