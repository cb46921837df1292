#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One installed program. Also carries a downloaded installer (name and file only).
struct InstalledProgram
{
    QString displayName;
    QString programPath;
    QString uninstallPath;
    QString displayVersion;
};

namespace MyDefine {

// The installed programs of one view: the uninstall keys of the registry store (nativeView:
// the native key, else the one below Wow6432Node) followed by the desktop's application entries
// (nativeView: the system-wide ones, else the user's own). Callers that want everything call
// it twice and join the Wow6432Node list before the native one. Nothing is cached.
QList<InstalledProgram> listInstalledPrograms(bool nativeView);

// The two halves, for callers that need only one of them.
QList<InstalledProgram> listUninstallKeyPrograms(bool nativeView);
// Applications of the .desktop files in the given folders (and their subfolders); a name seen
// in an earlier folder hides later entries of the same file id.
QList<InstalledProgram> listDesktopPrograms(const QStringList &applicationFolders);

// The path that ends with the first ".exe" in a registry display string (icon reference,
// uninstall command line), or empty text.
QString extractExePath(const QString &text);

// The program a registry display string names: its ".exe" path as above, else (programs here
// carry no ".exe") an absolute path of an executable file, bare or in quotes, with or without
// an icon index after a comma. Empty when it names no program.
QString programPathOf(const QString &text);

} // namespace MyDefine
