/*
 * Places an installation on disk and in the registry so that it can be undone. writeFile,
 * makeFolders and writeRegistry record every file, folder and key value they touch. commit forgets
 * those records and drops the backups, and rollback replays them in reverse. A caller starts with
 * set, then extracts payload entries and writes launchers and registry values, and ends with
 * commit or rollback. The static helpers choose per-user or system-wide locations from the
 * effective user id.
 */
#include "installer/install_target.h"

#include "installer/install_constants.h"
#include "installer/install_reporter.h"
#include "installer/staged_files.h"
#include "platform/file_replace.h"
#include "platform/registry_settings.h"
#include "services/net/device_code.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Makes every missing folder of path with mode 0755; the folders it made go to created.
bool makeFolderChain(const QString &path, QStringList *created, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    QString sofar;
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        sofar += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(sofar);
        struct stat st;
        // An existing folder is passed over and not recorded, so rollback never removes a folder
        // the installation found; an existing non-folder stops the walk.
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                *error = QStringLiteral("不是文件夹: ") + sofar;
                return false;
            }
            continue;
        }
        // EEXIST is tolerated for a folder that appeared between the stat and the mkdir.
        if (::mkdir(native.constData(), 0755) != 0 && errno != EEXIST) {
            *error = QStringLiteral("无法创建文件夹 ") + sofar + QStringLiteral(": ") + systemError(errno);
            return false;
        }
        ::chmod(native.constData(), 0755); // whatever the umask said
        created->append(sofar);
    }
    return true;
}

// A desktop-entry string value: backslash, newline, tab and carriage return escaped.
QString entryString(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// One Exec argument in double quotes, with the characters that must be escaped inside them,
// and "%" doubled so it is no field code.
QString execArgument(const QString &arg)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A "%" becomes "%%", so "50%" stays literal.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

void InstallTarget::set(const QString &directory, const QString &name)
{
    m_directory = directory;
    m_name = name;
    // Clearing the records ties rollback and commit to what happens after this call only.
    m_files.clear();
    m_createdFolders.clear();
    m_savedKeys.clear();
}

bool InstallTarget::makeFolders(const QString &path, QString *error)
{
    return makeFolderChain(path, &m_createdFolders, error);
}

bool InstallTarget::writeFile(const QString &path, const QByteArray &bytes, int mode, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    WrittenFile written { path, QString() };
    struct stat st;
    // lstat does not follow a symlink, so a link at the path is itself kept, not its target.
    if (::lstat(native.constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        // The old file stays reachable under a second name until the installation stands.
        const QString kept = installer::keptName(path);
        // Any stale second name is removed first, since link() fails when its target exists.
        const QByteArray keptNative = QFile::encodeName(kept);
        ::unlink(keptNative.constData());
        if (::link(native.constData(), keptNative.constData()) != 0) {
            *error = QStringLiteral("无法写入 ") + path + QStringLiteral(": ") + systemError(errno);
            return false;
        }
        written.kept = kept;
    } else if (::lstat(native.constData(), &st) == 0) {
        // Something else stands there: the write fails and nothing is to be undone.
        return installer::writeFileAtomically(path, bytes, mode, error);
    }
    // Recorded before the write, whatever its outcome. On rollback, a path with an empty kept name
    // is deleted, and one with a kept name is restored from it.
    m_files.append(written);
    return installer::writeFileAtomically(path, bytes, mode, error);
}

void InstallTarget::commit()
{
    // The second names are dropped only now, once the new files are final.
    for (const WrittenFile &file : qAsConst(m_files)) {
        if (!file.kept.isEmpty())
            ::unlink(QFile::encodeName(file.kept).constData());
    }
    m_files.clear();
    m_createdFolders.clear();
    m_savedKeys.clear();
}

void InstallTarget::rollback()
{
    using platform::RegistrySettings;
    // Rollback undoes keys, then files, then folders, each newest first, so folders are empty by
    // the time they are removed.
    for (auto key = m_savedKeys.crbegin(); key != m_savedKeys.crend(); ++key) {
        RegistrySettings settings(key->key);
        // A key that had no values or subkeys before is removed whole. Otherwise each saved value
        // comes back with its old type, and a value that did not exist before is removed.
        if (!key->existed) {
            settings.removeKey();
        } else {
            for (const auto &value : key->values) {
                if (value.second)
                    settings.setValue(value.first, value.second->type, value.second->data);
                else
                    settings.remove(value.first);
            }
        }
        if (!settings.sync())
            qWarning().noquote() << "could not restore the registry key" << key->key;
    }
    // A file that existed before is moved back over the new one with platform::replaceFile.
    for (auto file = m_files.crbegin(); file != m_files.crend(); ++file) {
        QString why;
        if (file->kept.isEmpty())
            ::unlink(QFile::encodeName(file->path).constData());
        else if (!platform::replaceFile(file->kept, file->path, &why))
            qWarning().noquote() << "could not put back" << file->path << why;
        else // a file whose write failed is still the old one, and rename() between two links
             // of one file leaves both: the second name goes here
            ::unlink(QFile::encodeName(file->kept).constData());
    }
    // Reverse order removes the deepest folders first, e.g. /opt/X/lib before /opt/X.
    for (auto folder = m_createdFolders.crbegin(); folder != m_createdFolders.crend(); ++folder)
        ::rmdir(QFile::encodeName(*folder).constData()); // only when empty: nothing else is lost
    m_files.clear();
    m_createdFolders.clear();
    m_savedKeys.clear();
}

QString InstallTarget::mainProgram() const
{
    // m_directory is expected to end in "/", as defaultInstallDir and installDirFromSwitch produce
    // it.
    return m_directory + installer::kMainProgramFileName;
}

bool InstallTarget::systemWide()
{
    // Effective user id 0 selects system-wide locations throughout this class.
    return ::geteuid() == 0;
}

QString InstallTarget::defaultInstallDir()
{
    const QString base
        = systemWide() ? QStringLiteral("/opt") : QDir::homePath() + QStringLiteral("/.local/opt");
    // Both bases end in the product folder and a trailing "/", e.g. /opt/ followed by
    // kProductFolderName and "/" for root.
    return base + QLatin1Char('/') + installer::kProductFolderName + QLatin1Char('/');
}

QString InstallTarget::applicationsFolder()
{
    if (!systemWide())
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // The first system data folder: /usr/local/share unless XDG_DATA_DIRS says otherwise.
    QString first = qEnvironmentVariable("XDG_DATA_DIRS").section(QLatin1Char(':'), 0, 0);
    // With XDG_DATA_DIRS=/usr/share:/usr/local/share the result is /usr/share/applications; an
    // empty or relative first entry falls back to /usr/local/share.
    if (first.isEmpty() || !QDir::isAbsolutePath(first))
        first = QStringLiteral("/usr/local/share");
    return QDir::cleanPath(first) + QStringLiteral("/applications");
}

QString InstallTarget::desktopFolder()
{
    // Empty for a system-wide install; createDesktopShortcut reads that as nothing to do.
    return systemWide() ? QString() : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString InstallTarget::userDataFolder()
{
    if (systemWide())
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + installer::kProductFolderName + QStringLiteral("/User Data");
}

QString InstallTarget::installLockPath()
{
    const platform::RegistryStore &store = platform::registryStoreForWriting(platform::RegHive::LocalMachine);
    store.makeFolder(); // when it cannot be made, taking the lock says why
    return store.folder() + QStringLiteral("/install.lock");
}

QStringList InstallTarget::sweepLeftovers(const installer::Payload &payload) const
{
    QStringList paths;
    // Every file the payload would install and each launcher path go to installer::sweepLeftovers.
    // The empty desktop folder of a system-wide install is skipped.
    for (const installer::PayloadEntry &entry : payload)
        paths << m_directory + entry.folder + entry.fileName;
    for (const QString &folder : { applicationsFolder(), desktopFolder() }) {
        if (!folder.isEmpty())
            paths << folder + QLatin1Char('/') + installer::kLauncherFileName;
    }
    const QStringList removed = installer::sweepLeftovers(paths);
    for (const QString &file : removed)
        qInfo().noquote() << "removed" << file << "left by an earlier installation";
    return removed;
}

bool InstallTarget::extractResource(const installer::PayloadEntry &entry, QString *error)
{
    const QString folder = m_directory + entry.folder;
    // Folders made here are recorded, so rollback can remove them even when the write fails.
    if (!makeFolders(folder, error))
        return false;
    return writeFile(folder + entry.fileName, entry.bytes, entry.mode, error);
}

QByteArray InstallTarget::launcherText(const QString &name, const QString &program, const QString &icon)
{
    // The Path key starts the program in its own folder.
    const QString folder = QFileInfo(program).path();
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + entryString(name) + QLatin1Char('\n');
    // Quoting happens before entryString, so a backslash is doubled twice: "/a$b" becomes "/a\$b"
    // in execArgument and "/a\\$b" in the written Exec line.
    text += QStringLiteral("Exec=") + entryString(execArgument(program)) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + entryString(folder) + QLatin1Char('\n');
    text += QStringLiteral("Icon=") + entryString(icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\nCategories=Utility;\n");
    return text.toUtf8();
}

bool InstallTarget::writeLauncher(const QString &path, int mode, QString *error)
{
    // The launcher's folder chain is made first and recorded like any other.
    if (!makeFolders(QFileInfo(path).path(), error))
        return false;
    // The icon is expected beside the program in the install directory.
    return writeFile(
        path, launcherText(m_name, mainProgram(), m_directory + installer::kIconFileName), mode, error);
}

bool InstallTarget::createStartMenuShortcut(QString *error)
{
    const QString folder = applicationsFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("找不到应用程序菜单的文件夹");
        return false;
    }
    return writeLauncher(folder + QLatin1Char('/') + installer::kLauncherFileName, 0644, error);
}

bool InstallTarget::createDesktopShortcut(QString *error)
{
    const QString folder = desktopFolder();
    if (folder.isEmpty())
        return true; // a system-wide install puts nothing on anyone's desktop
    // Executable, so desktops treat the launcher as trusted.
    return writeLauncher(folder + QLatin1Char('/') + installer::kLauncherFileName, 0755, error);
}

bool InstallTarget::writeRegistry(QString *error)
{
    using platform::RegistrySettings;
    using platform::RegType;
    struct Value
    {
        QString name;
        RegType type;
        QVariant data;
    };
    // The token is whatever reportStartInstall kept, empty when it kept none; the channel comes
    // from "/t=" or the default.
    const QList<std::pair<QString, QList<Value>>> keys {
        { platform::kUninstallEntryPath,
            {
                { QStringLiteral("DisplayName"), RegType::Sz, m_name },
                { QStringLiteral("UninstallString"), RegType::Sz, m_directory + installer::kUninstallFileName },
                { QStringLiteral("DisplayIcon"), RegType::Sz, mainProgram() },
                { QStringLiteral("Publisher"), RegType::Sz, installer::kPublisher },
                { QStringLiteral("DisplayVersion"), RegType::Sz, installer::kProductVersion },
            } },
        { platform::kProductKeyPath,
            {
                { QStringLiteral("DisplayVersion"), RegType::Sz, installer::kProductVersion },
                { QStringLiteral("VersionID"), RegType::Dword, installer::kVersionId },
                { QStringLiteral("token"), RegType::Sz, InstallReporter::instance().token() },
                { QStringLiteral("channelID"), RegType::Sz, installer::currentChannel() },
                { QStringLiteral("deviceCode"), RegType::Sz, DeviceCode() },
                { QStringLiteral("extendInfo"), RegType::Sz, installer::currentExtendInfo() },
            } },
    };
    for (const auto &key : keys) {
        RegistrySettings settings(key.first);
        // What was there, for a rollback.
        SavedKey saved;
        saved.key = key.first;
        // A key counts as existing when it holds any value or subkey; an empty key is treated as
        // absent and removed on rollback.
        saved.existed = !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
        for (const Value &value : key.second) {
            // The old typed value is saved before each write, so rollback can restore it.
            saved.values.append({ value.name, settings.typedValue(value.name) });
            settings.setValue(value.name, value.type, value.data);
        }
        // A failed sync stops the loop, leaving the later keys unwritten.
        if (!settings.sync()) {
            *error = QStringLiteral("无法写入注册信息: ") + key.first + QStringLiteral(": ")
                + settings.errorString();
            return false;
        }
        // A key is listed for rollback only after its sync succeeded.
        m_savedKeys.append(saved);
    }
    return true;
}
