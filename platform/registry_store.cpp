/*
 * Keeps each hive as one JSON file per store folder and serves cached reads and merged writes of
 * it. load caches the parsed hive per file and parses again only when the file's device, inode,
 * size or modification time change; regReadKey layers the per-user store over the system store.
 * modify takes a lock file, reads the file again from disk, applies the caller's edit and replaces
 * the file whole. Keys are indexed by case-folded path and values by case-folded name, while each
 * entry keeps its own spelling.
 */
#include "platform/registry_store.h"

#include "platform/lock_file.h"
#include "platform/save_file.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRegistry, "plenvo.platform.registry", QtInfoMsg)

namespace platform {

namespace {

// parse accepts a file only when this key holds exactly kFormatVersion.
const QString kFormatKey = QStringLiteral("plenvo-registry");
constexpr int kFormatVersion = 1;
// Two programs writing at once wait for each other, this long at most.
constexpr int kLockWaitMs = 10000;

// Accepts either slash as separator and drops empty parts, so /SOFTWARE//Plenvo/ gives SOFTWARE
// and Plenvo; joining them back gives the normalised path used for map keys.
QStringList splitPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The names stored in each value's type field; typeFromName reverses this by trying every type in
// turn and gives nullopt for an unknown name.
QString typeName(RegType type)
{
    switch (type) {
    case RegType::Sz: return QStringLiteral("REG_SZ");
    case RegType::ExpandSz: return QStringLiteral("REG_EXPAND_SZ");
    case RegType::Binary: return QStringLiteral("REG_BINARY");
    case RegType::Dword: return QStringLiteral("REG_DWORD");
    case RegType::MultiSz: return QStringLiteral("REG_MULTI_SZ");
    case RegType::Qword: return QStringLiteral("REG_QWORD");
    }
    return QString();
}

std::optional<RegType> typeFromName(const QString &name)
{
    for (RegType t : { RegType::Sz, RegType::ExpandSz, RegType::Binary, RegType::Dword, RegType::MultiSz,
             RegType::Qword }) {
        if (typeName(t) == name)
            return t;
    }
    return std::nullopt;
}

QJsonValue dataToJson(const RegValue &v)
{
    switch (v.type) {
    case RegType::Sz:
    case RegType::ExpandSz: return v.data.toString();
    case RegType::Dword: return double(v.data.toUInt());
    // 64-bit numbers do not survive a JSON double: kept as decimal text.
    case RegType::Qword: return QString::number(v.data.toULongLong());
    case RegType::Binary: return QString::fromLatin1(v.data.toByteArray().toBase64());
    case RegType::MultiSz: return QJsonArray::fromStringList(v.data.toStringList());
    }
    return QJsonValue();
}

// Rejects data whose JSON kind does not fit the type: Dword must be a whole number from 0 to
// 4294967295, so 3.5 or -1 fail; Qword must be decimal text, so a JSON number fails; Binary must
// be valid base64.
bool dataFromJson(RegType type, const QJsonValue &j, QVariant *out)
{
    switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        if (!j.isString())
            return false;
        *out = j.toString();
        return true;
    case RegType::Dword: {
        const double d = j.toDouble(-1);
        if (!j.isDouble() || d < 0 || d > 4294967295.0 || d != double(quint32(d)))
            return false;
        *out = quint32(d);
        return true;
    }
    case RegType::Qword: {
        bool ok = false;
        const quint64 q = j.toString().toULongLong(&ok);
        *out = q;
        return ok;
    }
    case RegType::Binary: {
        if (!j.isString())
            return false;
        auto r = QByteArray::fromBase64Encoding(
            j.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        *out = r.decoded;
        return bool(r);
    }
    case RegType::MultiSz: {
        if (!j.isArray())
            return false;
        QStringList list;
        for (const QJsonValue &s : j.toArray()) {
            if (!s.isString())
                return false;
            list << s.toString();
        }
        *out = list;
        return true;
    }
    }
    return false;
}

// Writes every key, including empty ones that exist only as ancestors, so parse rebuilds the same
// set of keys.
QByteArray serialise(const RegHiveData &hive)
{
    QJsonArray keys;
    for (const RegKeyData &key : hive) {
        QJsonArray values;
        for (const RegValue &v : key.values) {
            values.append(QJsonObject { { QStringLiteral("name"), v.name },
                { QStringLiteral("type"), typeName(v.type) }, { QStringLiteral("data"), dataToJson(v) } });
        }
        keys.append(
            QJsonObject { { QStringLiteral("path"), key.path }, { QStringLiteral("values"), values } });
    }
    QJsonObject root { { kFormatKey, kFormatVersion }, { QStringLiteral("keys"), keys } };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Any damaged entry fails the whole file; readFile then returns nullopt, so a half-built hive is
// never used.
bool parse(const QByteArray &bytes, RegHiveData *hive, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 at offset %2").arg(pe.errorString()).arg(pe.offset);
        return false;
    }
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(kFormatKey).toInt() != kFormatVersion
        || !root.value("keys").isArray()) {
        *error = QStringLiteral("not a registry store file of version %1").arg(kFormatVersion);
        return false;
    }
    for (const QJsonValue &k : root.value("keys").toArray()) {
        const QJsonObject ko = k.toObject();
        // The stored path is normalised, and regEnsureKey creates missing ancestors, so a file
        // listing only a deep key still yields its parents.
        const QString path = splitPath(ko.value("path").toString()).join(QLatin1Char('\\'));
        if (!k.isObject() || !ko.value("values").isArray()) {
            *error = QStringLiteral("damaged key entry");
            return false;
        }
        RegKeyData &key = regEnsureKey(*hive, path);
        for (const QJsonValue &v : ko.value("values").toArray()) {
            const QJsonObject vo = v.toObject();
            const auto type = typeFromName(vo.value("type").toString());
            RegValue value;
            value.name = vo.value("name").toString();
            if (!type || !dataFromJson(*type, vo.value("data"), &value.data)) {
                *error = QStringLiteral("damaged value \"%1\" in key \"%2\"").arg(value.name, path);
                return false;
            }
            value.type = *type;
            key.values.insert(regFold(value.name), value);
        }
    }
    return true;
}

// Files are replaced by rename, so (device, inode, size, mtime) names one version of a file.
struct FileStamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

// Nanosecond mtime lets two writes within one second still differ; nullopt when stat fails, which
// load treats as no file yet.
std::optional<FileStamp> stampOf(const QString &file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp { st.st_dev, st.st_ino, st.st_size,
        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
}

// A failed parse is cached with its error too, so a damaged file is warned about once per version
// of it instead of on every read.
struct CachedHive
{
    FileStamp stamp;
    std::optional<RegHiveData> data;
    QString error;
};

QMutex cacheMutex;
QHash<QString, CachedHive> &cache()
{
    static QHash<QString, CachedHive> c;
    return c;
}

std::optional<RegHiveData> readFile(const QString &file, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return std::nullopt;
    }
    RegHiveData hive;
    if (!parse(f.readAll(), &hive, error))
        return std::nullopt;
    return hive;
}

// errno in words; 0 when the call that failed left none.
QString systemReason(int err)
{
    return err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("unknown reason");
}

QString defaultUserFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/plenvo/registry");
}

QString rootOverride()
{
    return qEnvironmentVariable("PLENVO_REGISTRY_ROOT");
}

} // namespace

// Full Unicode case folding, so names compare without case beyond ASCII; every map key of the
// store is built with it.
QString regFold(const QString &name)
{
    return name.toCaseFolded();
}

QString regHiveName(RegHive hive)
{
    return hive == RegHive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                         : QStringLiteral("HKEY_CURRENT_USER");
}

// In the 32-bit view of HKEY_LOCAL_MACHINE, WOW6432Node goes after SOFTWARE unless already there:
// SOFTWARE\Plenvo becomes SOFTWARE\WOW6432Node\Plenvo, and SOFTWARE alone becomes
// SOFTWARE\WOW6432Node.
QString regMapView(RegHive hive, const QString &path, RegView view)
{
    QStringList parts = splitPath(path);
    if (view == RegView::Wow32 && hive == RegHive::LocalMachine && !parts.isEmpty()
        && regFold(parts[0]) == regFold(QStringLiteral("SOFTWARE"))
        && (parts.size() < 2 || regFold(parts[1]) != regFold(QStringLiteral("WOW6432Node"))))
        parts.insert(1, QStringLiteral("WOW6432Node"));
    return parts.join(QLatin1Char('\\'));
}

// The hive name matches without case, as the full name or HKLM or HKCU; any other root, or an
// empty path, gives false and leaves *path untouched.
bool regSplitPath(const QString &fullPath, RegView view, RegHive *hive, QString *path)
{
    QStringList parts = splitPath(fullPath);
    if (parts.isEmpty())
        return false;
    const QString root = parts.takeFirst().toUpper();
    if (root == QLatin1String("HKEY_LOCAL_MACHINE") || root == QLatin1String("HKLM"))
        *hive = RegHive::LocalMachine;
    else if (root == QLatin1String("HKEY_CURRENT_USER") || root == QLatin1String("HKCU"))
        *hive = RegHive::CurrentUser;
    else
        return false;
    *path = regMapView(*hive, parts.join(QLatin1Char('\\')), view);
    return true;
}

// Walks from the hive root (i = 0, the empty path) down to the full path, creating each missing
// level, so every key's ancestors exist in the map; with only software stored, SOFTWARE\Plenvo is
// created as software\Plenvo.
RegKeyData &regEnsureKey(RegHiveData &hive, const QString &path)
{
    const QStringList parts = splitPath(path);
    QString parentPath;
    RegKeyData *key = nullptr;
    for (int i = 0; i <= parts.size(); ++i) {
        const QString folded = regFold(parts.mid(0, i).join(QLatin1Char('\\')));
        auto it = hive.find(folded);
        if (it == hive.end()) {
            // Ancestors that exist keep their spelling; only new names take the caller's.
            RegKeyData fresh;
            fresh.path = i == 0 ? QString()
                : i == 1        ? parts[0]
                                : parentPath + QLatin1Char('\\') + parts[i - 1];
            it = hive.insert(folded, fresh);
        }
        key = &it.value();
        parentPath = key->path;
    }
    return *key;
}

// The hive root (empty path) is never removed; the trailing backslash in the prefix keeps a
// sibling such as Plenvo2 when Plenvo is removed.
void regRemoveKeyTree(RegHiveData &hive, const QString &path)
{
    const QString folded = regFold(splitPath(path).join(QLatin1Char('\\')));
    if (folded.isEmpty())
        return;
    const QString prefix = folded + QLatin1Char('\\');
    for (auto it = hive.begin(); it != hive.end();) {
        if (it.key() == folded || it.key().startsWith(prefix))
            it = hive.erase(it);
        else
            ++it;
    }
}

RegistryStore::RegistryStore(QString folder, bool worldReadable)
    : m_folder(std::move(folder))
    , m_worldReadable(worldReadable)
{
}

QString RegistryStore::hiveFile(RegHive hive) const
{
    return m_folder + QLatin1Char('/') + regHiveName(hive) + QStringLiteral(".json");
}

// An empty hive when the file does not exist, nullopt when it exists but cannot be read or parsed;
// the cache is keyed by file path and shared by every store.
std::optional<RegHiveData> RegistryStore::load(RegHive hive, QString *error) const
{
    const QString file = hiveFile(hive);
    const auto stamp = stampOf(file);
    if (!stamp)
        return RegHiveData();
    QMutexLocker lock(&cacheMutex);
    auto it = cache().find(file);
    // A different stamp means the file was replaced, so it is parsed again; the same stamp reuses
    // the earlier result without opening the file.
    if (it == cache().end() || !(it->stamp == *stamp)) {
        CachedHive entry;
        entry.stamp = *stamp;
        entry.data = readFile(file, &entry.error);
        if (!entry.data)
            qCWarning(lcRegistry).noquote()
                << "registry store" << file << "cannot be read:" << entry.error << "- it is left as it is";
        it = cache().insert(file, entry);
    }
    if (error)
        *error = it->error;
    return it->data;
}

bool RegistryStore::makeFolder(QString *error) const
{
    // Cleared first so systemReason can tell a failure that set no errno; a per-user folder is
    // narrowed to owner-only access on each call.
    errno = 0;
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1: %2").arg(m_folder, systemReason(errno));
        return false;
    }
    if (!m_worldReadable)
        QFile::setPermissions(
            m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool RegistryStore::modify(
    RegHive hive, const std::function<void(RegHiveData &)> &edit, QString *error, bool *damaged)
{
    QString why;
    if (damaged)
        *damaged = false;
    // Logs and reports every failure the same way and returns false, so each early exit is a
    // single return.
    auto fail = [&](const QString &message) {
        qCWarning(lcRegistry).noquote() << "registry store" << hiveFile(hive) << "not written:" << message;
        if (error)
            *error = message;
        return false;
    };
    if (!makeFolder(&why))
        return fail(why);

    const QString file = hiveFile(hive);
    // Held for the whole read, merge and write: a writer that read before another wrote would
    // write that change away.
    // Readers never take it: store files are replaced whole, by rename.
    LockFile lock(file + QStringLiteral(".lock"));
    switch (lock.lock(kLockWaitMs)) {
    case LockFile::Result::Locked: break;
    case LockFile::Result::Busy: return fail(QStringLiteral("the store is locked by another program"));
    case LockFile::Result::Failed:
        return fail(QStringLiteral("cannot create the lock file %1: %2").arg(lock.path(), lock.error()));
    case LockFile::Result::Unavailable:
        // A file system without locks (NFS without its lock service) still takes the write, as
        // a store without a lock did; only writers that overlap can lose each other's values.
        if (LockFile::firstTimeWithout(lock.path()))
            qCWarning(lcRegistry).noquote() << "cannot lock" << lock.path() + QLatin1Char(':') << lock.error()
                                            << "- the store is written without its lock";
        break;
    }

    // Read what is on disk now, under the lock, so a value another program wrote meanwhile is
    // kept: the change is merged into it, never written over it.
    RegHiveData data;
    // A missing file starts from an empty hive; a damaged one stops the write, so it is not
    // replaced by a file holding only this change.
    if (QFile::exists(file)) {
        auto current = readFile(file, &why);
        if (!current) {
            if (damaged)
                *damaged = true;
            return fail(QStringLiteral("the file is damaged (%1) and is left as it is").arg(why));
        }
        data = std::move(*current);
    }
    // edit runs while the lock is held, on the content just read.
    edit(data);

    // The system store's file is readable by group and others so every user's programs can read
    // it; the per-user file is owner-only.
    if (!saveFileWhole(file, serialise(data), &why,
            m_worldReadable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                    | QFileDevice::ReadOther
                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(why);
    return true;
}

// With PLENVO_REGISTRY_ROOT set, the system and user stores become its system and user subfolders.
RegistryStore &systemRegistryStore()
{
    // The folders are settled once per process; tests set PLENVO_REGISTRY_ROOT before first use.
    static RegistryStore store(rootOverride().isEmpty() ? QStringLiteral("/var/lib/plenvo/registry")
                                                        : rootOverride() + QStringLiteral("/system"),
        true);
    return store;
}

RegistryStore &userRegistryStore()
{
    static RegistryStore store(
        rootOverride().isEmpty() ? defaultUserFolder() : rootOverride() + QStringLiteral("/user"), false);
    return store;
}

RegistryStore &registryStoreForWriting(RegHive hive)
{
    // Only root writes HKEY_LOCAL_MACHINE into the system store; anyone else's HKEY_LOCAL_MACHINE
    // writes land in their own store, which reads consult first.
    return hive == RegHive::LocalMachine && ::geteuid() == 0 ? systemRegistryStore() : userRegistryStore();
}

QList<RegistryStore *> registryStoresForReading(RegScope scope)
{
    switch (scope) {
    case RegScope::System: return { &systemRegistryStore() };
    case RegScope::User: return { &userRegistryStore() };
    case RegScope::Both: break;
    }
    // User before system: regReadKey's shadowing depends on this order.
    return { &userRegistryStore(), &systemRegistryStore() };
}

// Merges one key from each store in turn: the first store holding it gives the spelled path, a
// value name seen earlier shadows later ones, and subkeys are the union of direct children. A
// store that cannot be read sets damaged and is skipped, so a key found in the other store is
// still returned.
RegKeySnapshot regReadKey(RegHive hive, const QString &path, RegScope scope)
{
    RegKeySnapshot snap;
    const QString folded = regFold(splitPath(path).join(QLatin1Char('\\')));
    // An empty path is the hive root, whose direct children are the keys without a backslash, so
    // the prefix is empty rather than a lone backslash.
    const QString prefix = folded.isEmpty() ? QString() : folded + QLatin1Char('\\');
    QMap<QString, QString> subkeys; // folded -> first seen spelling
    // The per-user store comes first: its values shadow the system store's of the same name.
    for (RegistryStore *store : registryStoresForReading(scope)) {
        const auto data = store->load(hive);
        if (!data) {
            snap.damaged = true;
            continue;
        }
        const auto key = data->constFind(folded);
        if (key == data->constEnd())
            continue;
        if (!snap.exists)
            snap.path = key->path;
        snap.exists = true;
        for (const RegValue &v : key->values) {
            if (!snap.values.contains(regFold(v.name)))
                snap.values.insert(regFold(v.name), v);
        }
        // Keys starting with the prefix sit together in the map's order, so lowerBound and
        // startsWith walk just the subtree; grandchildren, whose rest holds a backslash, are
        // skipped.
        for (auto it = data->lowerBound(prefix); it != data->constEnd() && it.key().startsWith(prefix);
             ++it) {
            const QString rest = it.key().mid(prefix.size());
            if (rest.isEmpty() || rest.contains(QLatin1Char('\\')))
                continue;
            // The child's name is the last part of its spelled path, so SOFTWARE\Plenvo gives
            // Plenvo; a child present in both stores keeps the first store's spelling.
            if (!subkeys.contains(rest))
                subkeys.insert(rest, splitPath(it->path).value(splitPath(it->path).size() - 1));
        }
    }
    snap.subkeys = subkeys.values(); // QMap orders them by folded name
    return snap;
}

} // namespace platform
