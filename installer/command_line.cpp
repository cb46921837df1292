/*
 * Turns installer arguments into InstallOptions and checks a "/d=" directory:
 * parseInstallArguments scans each argument once, and installDirFromSwitch runs
 * installPathProblem, which relies on foldSeparators, before appending the product folder.
 */
#include "installer/command_line.h"

#include "installer/install_constants.h"

#include <QDir>

namespace installer {

InstallOptions parseInstallArguments(const QList<QByteArray> &arguments)
{
    InstallOptions options;
    // A later argument of the same switch overwrites an earlier one, so "/d=/a" followed by
    // "/d=/b" selects /b.
    for (const QByteArray &arg : arguments) {
        if (arg == "/S") {
            options.silent = true;
        } else if (arg == "/q") {
            options.quiet = true;
        } else if (arg.startsWith("/d=")) {
            // Arguments arrive in the locale's encoding (UTF-8 on any current system).
            options.directory = QString::fromLocal8Bit(arg.mid(3));
        } else if (arg.startsWith("/t=")) {
            options.channel = QString::fromLocal8Bit(arg.mid(3));
        } else if (arg.contains("setups")) {
            options.silent = true;
        }
    }
    return options;
}

InstallOptions parseInstallArguments(int argc, char **argv)
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return parseInstallArguments(arguments);
}

// Keeps the first "/" of each run: "a//b///c" becomes "a/b/c" and "//x" becomes "/x".
QString foldSeparators(const QString &path)
{
    QString folded;
    folded.reserve(path.size());
    for (const QChar c : path) {
        if (c == QLatin1Char('/') && folded.endsWith(QLatin1Char('/')))
            continue;
        folded += c;
    }
    return folded;
}

QString installPathProblem(const QString &path)
{
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("安装目录不能含有控制字符");
    }
    // Doubled separators are harmless (the file functions read them as one); folded here.
    QString bare = foldSeparators(path);
    // One trailing "/" is dropped unless the path is just "/", so "/opt//x/" folds to "/opt/x/",
    // chops to "/opt/x" and passes, while "/opt/../x" fails the clean test because cleanPath gives
    // "/x".
    if (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    if (!QDir::isAbsolutePath(bare))
        return QStringLiteral("安装目录必须是绝对路径");
    if (QDir::cleanPath(bare) != bare)
        return QStringLiteral("安装目录不规范");
    return QString();
}

QString installDirFromSwitch(const QString &dir, QString *error)
{
    QString problem = installPathProblem(dir);
    // Both "/" and "//" pass the path checks and are caught only here.
    if (problem.isEmpty() && QDir::cleanPath(dir) == QLatin1String("/"))
        problem = QStringLiteral("安装目录不能是根目录");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem + QStringLiteral(": ") + dir;
        return QString();
    }
    return QDir::cleanPath(foldSeparators(dir)) + QLatin1Char('/') + kProductFolderName + QLatin1Char('/');
}

} // namespace installer
