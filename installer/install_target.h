#pragma once

#include "installer/payload.h"

#include <QString>

// Where the product goes and under which name it is shown: payload files, the registry
// entries and the launchers. Each operation returns false and sets error when it failed.
class InstallTarget
{
public:
    InstallTarget() = default;

    // directory ends in "/".
    void set(const QString &directory, const QString &name);
    QString directory() const { return m_directory; }
    QString mainProgram() const;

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

private:
    bool writeLauncher(const QString &path, int mode, QString *error);

    QString m_directory;
    QString m_name;
};
