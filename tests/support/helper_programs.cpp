/*
 * Prepares and runs helper executables that sit beside the test binary. Helpers can be copied
 * under a unique name with execute permission, and the source directory is read from the build's
 * CMake cache. startAsOtherUser forks as root and execs with a dropped identity.
 * environmentForOtherUser points the leak-sanitizer suppressions at a copy the other user can
 * read, and endForeignProcess kills and reaps such a child.
 */
#include "helper_programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

QString helperProgram(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString sourceDir()
{
    QFile cache(QCoreApplication::applicationDirPath() + QStringLiteral("/../CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return QString();
    // An unreadable cache or a missing source-directory entry gives an empty string.
    const QByteArray key = "Plenvo_SOURCE_DIR:STATIC=";
    for (const QByteArray &line : cache.readAll().split('\n')) {
        if (line.startsWith(key))
            return QString::fromLocal8Bit(line.mid(key.size()));
    }
    return QString();
}

QString uniqueHelperCopy(const QString &name, const QString &folder, const QString &tag)
{
    // For example, helper "h" with tag "t" in process 42 gives "h_t_42". An older copy is removed
    // first, because QFile::copy does not overwrite an existing file.
    const QString copy = QDir(folder).filePath(
        QStringLiteral("%1_%2_%3").arg(name, tag).arg(QCoreApplication::applicationPid()));
    QFile::remove(copy);
    if (!QFile::copy(helperProgram(name), copy))
        return QString();
    QFile::setPermissions(copy,
        QFile::permissions(copy) | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
            | QFileDevice::ReadOther);
    return copy;
}

QStringList readReport(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A trailing newline leaves an empty last element; dropping it means a two-line file yields
    // two entries.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString shareFolderWithOtherUsers(const QString &folder)
{
    const auto readAndEnter = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QString shared = QDir(folder).filePath("shared");
    // Others may read and enter the folder and may also write to the shared subfolder; any failure
    // gives an empty string.
    if (!QFile::setPermissions(folder, readAndEnter) || !QDir().mkpath(shared)
        || !QFile::setPermissions(shared, readAndEnter | QFileDevice::WriteOther))
        return QString();
    return shared;
}

qint64 startAsOtherUser(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    // Changing identity needs root, so any other caller gets -1 without forking.
    if (getuid() != 0)
        return -1;
    // Everything the child needs is prepared before fork: after it only exec-safe calls.
    std::vector<QByteArray> words { QFile::encodeName(program) };
    for (const QString &a : args)
        words.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> settings;
    for (const QString &setting : env.toStringList())
        settings.push_back(QFile::encodeName(setting));
    std::vector<char *> envp;
    for (QByteArray &setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const gid_t nogroup = 65534;
        // Groups are set before the uid, because after setuid the process can no longer change
        // them. Exit code 10 marks a failed drop and 11 a failed exec.
        if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        execve(argv[0], argv.data(), envp.data());
        _exit(11);
    }
    return pid > 0 ? pid : -1;
}

QProcessEnvironment environmentForOtherUser(QProcessEnvironment env, const QString &folder)
{
    const QString name = QStringLiteral("LSAN_OPTIONS");
    const QString key = QStringLiteral("suppressions=");
    if (!env.contains(name))
        return env;
    QStringList options = env.value(name).split(QLatin1Char(':'));
    for (QString &option : options) {
        if (!option.startsWith(key))
            continue;
        // Made once: a program started before may still read it when it ends.
        const QString copy = QDir(folder).filePath(QStringLiteral("lsan.supp"));
        if (!QFileInfo::exists(copy) && QFile::copy(option.mid(key.size()), copy))
            QFile::setPermissions(copy,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                    | QFileDevice::ReadOther);
        option = key + copy;
    }
    env.insert(name, options.join(QLatin1Char(':')));
    return env;
}

void endForeignProcess(qint64 pid)
{
    if (pid <= 0)
        return;
    kill(pid_t(pid), SIGKILL);
    // Reaping the killed child keeps it from remaining a zombie.
    waitpid(pid_t(pid), nullptr, 0);
}

} // namespace testsupport
