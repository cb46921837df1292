#pragma once

#include "installer/payload.h"
#include "platform/registry_store.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the product goes and under which name it is shown: payload files, the registry
// entries and the launchers. Each operation returns false and sets error when it failed.
// Everything written since set() can be undone: a replaced file is kept aside (a hard link
// beside it) until commit(); rollback() puts the old files and registry values back and
// removes what was new, so a failed installation leaves the previous one whole.
class InstallTarget
{
public:
    InstallTarget() = default;

    // directory ends in "/". Starts a new record of what is written.
    void set(const QString &directory, const QString &name);
    // The installation stands: the kept old files go.
    void commit();
    // Undoes everything written since set(), newest first.
    void rollback();
    QString directory() const { return m_directory; }
    QString mainProgram() const;

    // Removes what earlier installers that no longer run left beside the files this one
    // writes (their staged and kept copies). Returns the removed files.
    QStringList sweepLeftovers(const installer::Payload &payload) const;
    // Writes one payload file atomically (a running copy is replaced, never truncated) with
    // its mode; folders on the way are made with 0755.
    bool extractResource(const installer::PayloadEntry &entry, QString *error);
    // The applications-menu launcher.
    bool createStartMenuShortcut(QString *error);
    // The product key and the uninstall entry in the registry store.
    bool writeRegistry(QString *error);
    // The desktop launcher (not for a system-wide install).
    bool createDesktopShortcut(QString *error);

    // The launcher's text for a program and its icon.
    static QByteArray launcherText(const QString &name, const QString &program, const QString &icon);

    // Install locations: system-wide when run as root, else the user's own folders.
    static bool systemWide();
    static QString defaultInstallDir();
    static QString applicationsFolder();
    static QString desktopFolder(); // empty for a system-wide install
    static QString userDataFolder(); // empty for a system-wide install
    // The lock one installation holds from start to end: beside the registry store it writes,
    // which is per user (or the system's, as root), whatever folder it installs into.
    static QString installLockPath();

private:
    bool writeLauncher(const QString &path, int mode, QString *error);
    // makeFolders and the atomic write, noting what they created or replaced.
    bool makeFolders(const QString &path, QString *error);
    bool writeFile(const QString &path, const QByteArray &bytes, int mode, QString *error);

    struct WrittenFile
    {
        QString path;
        QString kept; // the previous file's hard link; empty when the file is new
    };
    struct SavedKey
    {
        QString key;
        bool existed = false;
        QList<std::pair<QString, std::optional<platform::RegValue>>> values; // as before the write
    };

    QString m_directory;
    QString m_name;
    QList<WrittenFile> m_files;
    QStringList m_createdFolders;
    QList<SavedKey> m_savedKeys;
};
