#pragma once

#include <QString>

// The installer's shared constants: one definition for the command line, the worker, the
// registry writer, the launchers and the reports.
namespace installer {

// Last folder of the install directory, name of both registry keys and of the per-user data
// folder.
inline const QString kProductFolderName = QStringLiteral("Plenvo");
// The main program's file in the install directory.
inline const QString kMainProgramFileName = QStringLiteral("Plenvo");
// The uninstall front end's file, as the uninstall entry names it (case matters here).
inline const QString kUninstallFileName = QStringLiteral("Uninstall");
// The product icon written beside the programs; the launchers and the uninstall entry use it.
inline const QString kIconFileName = QStringLiteral("Plenvo.png");
inline const QString kProductVersion = QStringLiteral("1.6.9.4");
inline const QString kDisplayName = QStringLiteral("Tavrin鼠标连点器(Kelvra专版)");
inline const QString kProductName = QStringLiteral("Tavrin鼠标连点器");
inline const QString kPublisher = QStringLiteral("Drelmar网络有限公司");
inline constexpr quint32 kVersionId = 152;
// Used whenever no "/t=" switch named a channel.
inline const QString kDefaultChannelCode = QStringLiteral("10000000001");
// The launchers' file name (a desktop-file id is best kept to plain letters).
inline const QString kLauncherFileName = QStringLiteral("Plenvo.desktop");

// The process-wide channel code: written only by the "/t=" switch.
void setChannelCode(const QString &code);
// The channel code, or the default one while none was given.
QString currentChannel();
inline QString currentExtendInfo()
{
    return QStringLiteral("0");
}

// The installer's own file version, from the build.
QString installerFileVersion();

} // namespace installer
