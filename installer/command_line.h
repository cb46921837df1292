#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace installer {

// What the command line asks for. Switches are case-sensitive and tested per argument in this
// order, the first match winning: "/S", "/q", "/d=<dir>", "/t=<channel>", anything containing
// "setups" (silent, like "/S"); everything else is ignored. argv[0] counts like any argument.
struct InstallOptions
{
    bool silent = false;
    bool quiet = false;
    std::optional<QString> directory; // the text after "/d=", decoded from the locale
    std::optional<QString> channel; // the text after "/t="
};

InstallOptions parseInstallArguments(const QList<QByteArray> &arguments);
InstallOptions parseInstallArguments(int argc, char **argv);

// The install directory that "/d=<dir>" selects: <dir>/Plenvo/ (always ending in "/", doubled
// separators folded into one). Empty, with error set, when dir is not an absolute clean path,
// holds a control character or is the root itself.
QString installDirFromSwitch(const QString &dir, QString *error);

// Runs of "/" folded into one.
QString foldSeparators(const QString &path);

// A path fit for an install directory: absolute, clean once doubled separators are folded (one
// trailing "/" allowed), no control characters. Empty when it is fit, else why not.
QString installPathProblem(const QString &path);

} // namespace installer
