/*
 * Runs the program under test as a child in an AppSandbox and observes it from outside. AppSandbox
 * builds one temporary folder tree and an environment that points the program's folders and server
 * addresses into it. AppProcess starts a ChildProcess with that environment and collects its
 * output, while ChildProcess applies the sandbox's read-only folder and file-mode settings in the
 * child between fork and exec. Windows and threads are found by the process id kept at start.
 */
#include "app_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Between fork and exec (system calls only): a root process gives up, for itself and what it
// executes, the capabilities that pass over file modes. Root's exec grants the bounding set, so
// they go from it as well as from the sets held now.
bool giveUpPowerOverFileModes()
{
    // A process that is not root holds none of these capabilities, so there is nothing to give up.
    if (::geteuid() != 0)
        return true;
    const int caps[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER };
    for (const int cap : caps) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
            return false;
    }
    __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : caps) {
        // Version 3 keeps each set as two 32-bit words: capability c lives in data[c / 32] at bit
        // c % 32, so those below 32 all land in data[0].
        const __u32 bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Between fork and exec: the process and what it executes see folder read-only, all but keep
// below it (when given), in a mount namespace of their own, so nobody else's view changes.
bool seeReadOnly(const char *folder, const char *keep)
{
    // MS_PRIVATE on the whole tree keeps the mounts made below from reaching the parent's
    // namespace; a bind mount's read-only flag can only be set by a remount, hence binding folder
    // onto itself first.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount(folder, folder, nullptr, MS_BIND | MS_REC, nullptr) == 0
        && ::mount(nullptr, folder, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0
        && (!*keep
            || (::mount(keep, keep, nullptr, MS_BIND | MS_REC, nullptr) == 0
                && ::mount(nullptr, keep, nullptr, MS_BIND | MS_REMOUNT, nullptr) == 0));
}

} // namespace

class AppProcess::ChildProcess : public SizeLimitedProcess
{
public:
    explicit ChildProcess(const AppSandbox &sandbox)
        : m_ordinaryFileRights(sandbox.ordinaryFileRights())
        , m_readOnlyFolder(QFile::encodeName(sandbox.readOnlyForPrograms()))
    {
        // The sandbox stays writable where it lies below the read-only folder.
        const QByteArray root = QFile::encodeName(sandbox.root());
        // The added '/' keeps a sibling such as /tmp/ab from matching a read-only /tmp/a; when
        // there is no match, m_keepWritable stays empty and reaches seeReadOnly as an empty
        // string.
        if (!m_readOnlyFolder.isEmpty() && root.startsWith(m_readOnlyFolder + '/'))
            m_keepWritable = root;
    }

protected:
    void setupChildProcess() override
    {
        // Runs in the child after fork: the base class's set-up first, then the mount namespace,
        // then the capabilities. Any failure ends the child with 126 through _exit, which skips
        // the atexit handlers copied from the test, so the program is never executed without the
        // requested limits.
        SizeLimitedProcess::setupChildProcess();
        if (!m_readOnlyFolder.isEmpty()
            && !seeReadOnly(m_readOnlyFolder.constData(), m_keepWritable.constData()))
            ::_exit(126);
        if (m_ordinaryFileRights && !giveUpPowerOverFileModes())
            ::_exit(126);
    }

private:
    bool m_ordinaryFileRights;
    QByteArray m_readOnlyFolder;
    QByteArray m_keepWritable;
};

AppSandbox::AppSandbox()
    : m_env(QProcessEnvironment::systemEnvironment())
{
    for (const QString &folder : { dataHome(), configHome(), home(), runtimeDir(), registryRoot() })
        QDir().mkpath(folder);
    // Owner-only access, as XDG_RUNTIME_DIR requires.
    QFile::setPermissions(
        runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    m_env.insert(QStringLiteral("HOME"), home());
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    m_env.insert(QStringLiteral("PLENVO_REGISTRY_ROOT"), registryRoot());
    // Removed so the children use their default search folders instead of the test's.
    m_env.remove(QStringLiteral("XDG_DATA_DIRS"));
    m_env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    // A closed loopback port: nothing leaves the machine before the test names its server.
    setServerBase("http://127.0.0.1:9");
    // The X11 helpers look for real windows, so an offscreen platform inherited from the test is
    // replaced by xcb.
    if (m_env.value(QStringLiteral("QT_QPA_PLATFORM")) == QLatin1String("offscreen"))
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

QString AppSandbox::dataHome() const
{
    return root() + QStringLiteral("/data");
}

QString AppSandbox::configHome() const
{
    return root() + QStringLiteral("/config");
}

QString AppSandbox::home() const
{
    return root() + QStringLiteral("/home");
}

QString AppSandbox::runtimeDir() const
{
    return root() + QStringLiteral("/run");
}

QString AppSandbox::registryRoot() const
{
    return root() + QStringLiteral("/registry");
}

QString AppSandbox::appDataPath() const
{
    return dataHome() + QStringLiteral("/Plenvo");
}

QString AppSandbox::stateFilePath() const
{
    return appDataPath() + QStringLiteral("/Event1.tvmr");
}

bool AppSandbox::setRegistryText(const QString &keyPath, const QString &name, const QString &value) const
{
    QProcess tool;
    tool.setProcessEnvironment(m_env);
    tool.start(
        AppProcess::programPath(QStringLiteral("registry_tool")), { "set", keyPath, name, "sz", value });
    // Success needs a finish within 10 s, a normal exit and exit code 0; a crash or time-out
    // counts as failure.
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool AppSandbox::installProduct(const QString &deviceCode, const QString &version, const QString &token) const
{
    const QString product = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo");
    const QString uninstall = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plenvo");
    // && stops at the first value that cannot be written.
    return setRegistryText(product, QStringLiteral("deviceCode"), deviceCode)
        && setRegistryText(product, QStringLiteral("token"), token)
        && setRegistryText(product, QStringLiteral("DisplayVersion"), version)
        && setRegistryText(uninstall, QStringLiteral("DisplayVersion"), version);
}

void AppSandbox::setServerBase(const QByteArray &base)
{
    for (const char *name : { "PLENVO_ACCOUNT_URL", "PLENVO_PROMOTION_URL", "PLENVO_STATISTICS_URL",
             "PLENVO_WEBSITE_URL", "PLENVO_SERVICE_URL" })
        m_env.insert(QLatin1String(name), QString::fromUtf8(base));
}

AppProcess::AppProcess(const AppSandbox &sandbox, const QString &program, const QStringList &args)
    : m_process(std::make_unique<ChildProcess>(sandbox))
{
    m_process->setProgram(programPath(program));
    m_process->setArguments(args);
    m_process->setProcessEnvironment(sandbox.environment());
    m_process->setWorkingDirectory(sandbox.home());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
}

AppProcess::~AppProcess()
{
    if (isRunning())
        kill();
}

QString AppProcess::programPath(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

void AppProcess::setFileSizeLimit(qint64 limitBytes)
{
    m_process->setFileSizeLimit(limitBytes);
}

bool AppProcess::start(int timeoutMs)
{
    m_process->start();
    if (!m_process->waitForStarted(timeoutMs))
        return false;
    // Kept because QProcess reports 0 once the program has ended, while threadsNamed and the
    // window searches still need the id.
    m_pid = m_process->processId();
    return true;
}

bool AppProcess::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

bool AppProcess::waitForExit(int timeoutMs)
{
    if (!isRunning())
        return true;
    const bool done = m_process->waitForFinished(timeoutMs);
    // Drains what the program wrote into m_output, so it stays readable after the process has
    // gone.
    output();
    return done;
}

int AppProcess::exitCode() const
{
    if (isRunning() || m_process->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process->exitCode();
}

bool AppProcess::crashed() const
{
    return !isRunning() && m_process->exitStatus() == QProcess::CrashExit;
}

void AppProcess::kill()
{
    m_process->kill();
    // Reaped before the next start in the same sandbox: a copy still dying holds the single-copy
    // guard, and a sanitizer build on a busy machine can take seconds to unmap.
    m_process->waitForFinished(30000);
}

void AppProcess::terminate()
{
    m_process->terminate();
}

QSet<qint64> AppProcess::threadsNamed(const QByteArray &name) const
{
    // With m_pid 0 or a program that has ended, the folder is missing and the set comes back
    // empty.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(m_pid));
    QSet<qint64> ids;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.left(15))
            ids.insert(task.toLongLong());
    }
    return ids;
}

QByteArray AppProcess::output()
{
    // readAll consumes the buffer, so each read is appended and every call returns all output so
    // far.
    m_output += m_process->readAll();
    return m_output;
}

std::optional<X11Window> AppProcess::waitForWindow(const QString &title, int timeoutMs)
{
    return testsupport::waitForWindow(title, m_pid, timeoutMs);
}

QList<X11Window> AppProcess::viewableWindows() const
{
    QList<X11Window> out;
    for (const X11Window &w : topLevelWindows()) {
        if (w.pid == m_pid && w.viewable)
            out.append(w);
    }
    return out;
}

std::optional<X11Window> AppProcess::waitForWindowOfSize(QSize size, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        for (const X11Window &w : viewableWindows()) {
            if (w.geometry.size() == size)
                return w;
        }
        if (clock.hasExpired(timeoutMs)) {
            // Before giving up, it reports any modal boxes of the program, which may stand in
            // front of the expected window.
            reportModalBoxes(QStringLiteral("window of %1x%2").arg(size.width()).arg(size.height()), m_pid);
            return std::nullopt;
        }
        // qWait keeps the test's event loop running between 20 ms polls.
        QTest::qWait(20);
    }
}

bool agreeToDisclaimer(AppProcess &app, int timeoutMs)
{
    const std::optional<X11Window> disclaimer = app.waitForWindowOfSize(QSize(440, 329), timeoutMs);
    if (!disclaimer)
        return false;
    clickInWindow(*disclaimer, QPoint(344, 285));
    // True only once the disclaimer is no longer viewable, not merely after the click.
    return waitForViewable(disclaimer->id, false, timeoutMs);
}

} // namespace testsupport
