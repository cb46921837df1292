#pragma once

#include "size_limit.h"
#include "x11_windows.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace testsupport {

// A user of its own for the programs a test starts: data, configuration, home, runtime and
// registry folders in one temporary folder, every server address pointing where the test says
// (nowhere reachable until it does). Programs started in one sandbox share that user.
class AppSandbox
{
public:
    AppSandbox();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString dataHome() const; // XDG_DATA_HOME
    QString configHome() const; // XDG_CONFIG_HOME
    QString home() const; // HOME
    QString runtimeDir() const; // XDG_RUNTIME_DIR (mode 0700)
    QString registryRoot() const; // PLENVO_REGISTRY_ROOT
    // The main program's application data folder and its state file.
    QString appDataPath() const;
    QString stateFilePath() const;

    // Writes a text value into the sandbox's registry store (through a program of its own, as
    // the installer would). keyPath like "HKEY_LOCAL_MACHINE\\SOFTWARE\\Plenvo".
    bool setRegistryText(const QString &keyPath, const QString &name, const QString &value) const;
    // The installed product: its device code, token and version.
    bool installProduct(const QString &deviceCode, const QString &version = QStringLiteral("1.0.0"),
        const QString &token = QStringLiteral("test-token")) const;

    // Every server base (account, promotion, statistics, website, service) becomes base.
    void setServerBase(const QByteArray &base);
    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }
    QProcessEnvironment environment() const { return m_env; }
    void setEnvironment(const QProcessEnvironment &env) { m_env = env; }

    // Programs started in the sandbox meet file modes as an ordinary user does: a root test
    // gives them up its power over them (files of other owners, folders without write
    // permission stay closed). Nothing to give up for a test run by a user.
    void setOrdinaryFileRights(bool on) { m_ordinaryFileRights = on; }
    bool ordinaryFileRights() const { return m_ordinaryFileRights; }
    // Programs started in the sandbox see folder as a read-only file system, but for the
    // sandbox itself, through a mount namespace of their own (needs root); the test's view of
    // it stays as it was.
    void setReadOnlyForPrograms(const QString &folder) { m_readOnlyFolder = folder; }
    QString readOnlyForPrograms() const { return m_readOnlyFolder; }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    bool m_ordinaryFileRights = false;
    QString m_readOnlyFolder;
};

// One run of a program from the build's bin folder in a sandbox. Its standard output and error
// are collected; a program still running when the object goes is killed.
class AppProcess
{
public:
    explicit AppProcess(const AppSandbox &sandbox, const QString &program = QStringLiteral("Plenvo"),
        const QStringList &args = {});
    ~AppProcess();

    // Files the program writes may not grow past limitBytes; SIGXFSZ keeps its default action.
    // Before start().
    void setFileSizeLimit(qint64 limitBytes);
    // The waits' default limits are what a start under the sanitizers on a busy machine needs;
    // a program that comes in time costs no more than it takes.
    bool start(int timeoutMs = 30000);
    qint64 pid() const { return m_pid; }
    bool isRunning() const;

    // False when it still runs after timeoutMs.
    bool waitForExit(int timeoutMs);
    // The exit status (0..255: main's -1 reads 255); -1 while it runs or after a crash.
    int exitCode() const;
    bool crashed() const;

    void kill(); // SIGKILL, then reaped
    void terminate(); // SIGTERM

    // Standard output and error so far.
    QByteArray output();

    // The program's first viewable top-level window titled title.
    std::optional<X11Window> waitForWindow(const QString &title, int timeoutMs = 30000);
    // Every window of the program that is viewable now.
    QList<X11Window> viewableWindows() const;
    // The program's first viewable window of that size (windows without a title).
    std::optional<X11Window> waitForWindowOfSize(QSize size, int timeoutMs = 30000) const;

    static QString programPath(const QString &name);

    // The ids of the program's threads of this name (/proc's comm: a QThread's class name, cut
    // to 15 bytes; a thread starts with the name of the thread that made it).
    QSet<qint64> threadsNamed(const QByteArray &name) const;

private:
    class ChildProcess;
    std::unique_ptr<ChildProcess> m_process;
    QByteArray m_output;
    qint64 m_pid = 0;
};

// Clicks "同意" on the disclaimer that every start of Plenvo shows (a 440 x 329 window) and
// waits until it has gone.
bool agreeToDisclaimer(AppProcess &app, int timeoutMs = 30000);

} // namespace testsupport
