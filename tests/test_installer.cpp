// The installer Quorel: its command line as a pure function, and the real program installing
// silently, without a display, against the loopback server, as root (system-wide) and as an
// ordinary user (per-user).
#include "installer/command_line.h"
#include "installer/install_constants.h"
#include "installer/install_reporter.h"
#include "installer/install_target.h"
#include "installer/library_check.h"
#include "installer/worker.h"
#include "platform/registry_settings.h"
#include "services/net/device_code.h"
#include "services/net/installed_programs.h"
#include "services/net/system_info.h"
#include "support/helper_programs.h"
#include "support/installer_runs.h"
#include "support/lock_probe.h"
#include "support/loopback_server.h"
#include "support/refused_locks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using installer::InstallOptions;
using testsupport::installEnvironment;
using testsupport::LoopbackServer;
using testsupport::PayloadFile;
using testsupport::payloadManifest;
using testsupport::QuorelRun;
using testsupport::runQuorel;
using testsupport::ScriptedReply;

// Lets QList<QByteArray> serve as a QTest data column type: arguments_data adds a column of it and
// arguments() reads it back with QFETCH, and both need the type registered as a metatype.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// How long a helper program may take to start and do its part. About a second each, here; a
// sanitized one on a machine busy with the whole suite takes many times that.
constexpr int kHelperMs = 20000;

// A file that cannot be opened reads as a fixed marker text instead of as empty bytes, so a
// missing file never matches an empty expectation such as an empty log or body.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Makes the parent folders, writes every byte and then sets the mode; it returns false at the
// first step that fails, and a file written before a failed chmod stays where it is.
bool writeFileBytes(const QString &path, const QByteArray &bytes, int mode = 0644)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // chmod runs after the write, so the mode is exactly the one asked for whatever the umask:
    // 0755 for a program the test later starts, 0600 or 0644 for a lock file whose readability is
    // the point of a test.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

int modeOf(const QString &path)
{
    struct stat st;
    // Masking st_mode with 07777 keeps the permission bits plus setuid, setgid and sticky and
    // drops the file-type bits, so a folder made 0755 reads as 0755 and not 040755; -1 means stat
    // failed and matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray enc(const QString &value)
{
    // Percent-encodes the value the way the form bodies of the reports are expected to look: "tok
    // 107&x" becomes "tok%20107%26x", which is what silentInstall compares the completion bodies
    // against.
    return QUrl::toPercentEncoding(value);
}

// A value as another process reads it from the store: "<REG_TYPE> <data>" or "missing".
QString storedValue(const QProcessEnvironment &env, const QString &key, const QString &name)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // The value is read by the registry_tool helper in a process of its own with the given
    // environment, so it reflects what reached the store's files and not state cached in this
    // process.
    p.start(
        testsupport::helperProgram(QStringLiteral("registry_tool")), { QStringLiteral("get"), key, name });
    // A helper that has not finished within kHelperMs gives a marker text that equals no expected
    // value, so the comparison fails and the test does not hang.
    if (!p.waitForFinished(kHelperMs))
        return QStringLiteral("<registry_tool did not end>");
    // Trimming drops whitespace around the tool's output, so only "<type> <data>" or "missing"
    // takes part in the comparison.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Writes a string value (type "sz") through the same helper; true only when the helper ends in
// time and exits with code 0.
bool setStoredValue(
    const QProcessEnvironment &env, const QString &key, const QString &name, const QString &data)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(testsupport::helperProgram(QStringLiteral("registry_tool")),
        { QStringLiteral("set"), key, name, QStringLiteral("sz"), data });
    return p.waitForFinished(kHelperMs) && p.exitCode() == 0;
}

// The program a launcher's Exec line starts (one double-quoted argument, as we write it).
QString launcherProgram(const QByteArray &text)
{
    // Only the first line starting with "Exec=" counts; a text without one gives an empty string,
    // which equals no real program path.
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("Exec="))
            continue;
        QString exec = QString::fromUtf8(line.mid(5));
        // The string-level escape is undone first, then "%%" becomes "%", and only then does the
        // loop strip the quoting inside the argument. Traced with launcherQuotesThePath: `\\"b\\"`
        // becomes `\"b\"` and then `"b"`; `100%%\\\\e` becomes `100%\\e` and then `100%\e`.
        exec.replace(QLatin1String("\\\\"), QLatin1String("\\")); // the string-level escape
        exec.replace(QLatin1String("%%"), QLatin1String("%"));
        // Anything but a single argument enclosed in double quotes yields an empty string, so a
        // launcher whose Exec line is not quoted this way fails the comparison with the expected
        // program.
        if (!exec.startsWith(QLatin1Char('"')) || !exec.endsWith(QLatin1Char('"')))
            return QString();
        QString program;
        // The loop runs from index 1 to size-2, leaving out both enclosing quotes; a backslash is
        // skipped and the character after it is taken literally, so `\$`, `\`` and `\"` give `$`,
        // a backtick and `"`.
        for (int i = 1; i < exec.size() - 1; ++i) {
            if (exec[i] == QLatin1Char('\\'))
                ++i;
            program += exec[i];
        }
        return program;
    }
    return QString();
}

} // namespace

// Qt test class; every private slot is a test function, and a slot ending in _data supplies the
// rows for the test of the same name, which runs once per row.
class TestInstaller : public QObject
{
    Q_OBJECT

private:
    // Folder holding the registry store that the installer parts running inside this process use;
    // initTestCase points PLENVO_REGISTRY_ROOT at it and init empties it before every test.
    QTemporaryDir m_registry;

private slots:
    void initTestCase();
    void init();
    void arguments_data();
    void arguments();
    void installDirectory_data();
    void installDirectory();
    void launcherQuotesThePath();
    void silentInstall_data();
    void silentInstall();
    void failedFileFailsTheInstall();
    void runningCopiesThroughLinks_data();
    void runningCopiesThroughLinks();
    void failedInstallLeavesThePreviousOne_data();
    void failedInstallLeavesThePreviousOne();
    void overlappingInstallsTakeTurns();
    void rollbackRestoresRegistryValues();
    void ownEntryIsListed();
    void loaderTrace();
    void missingLibraryFailsTheInstall();
    void runScriptInstalls();
    void otherUsersCannotHoldUpSystemWrites_data();
    void otherUsersCannotHoldUpSystemWrites();
    void installsWhereLocksAreRefused();
};

void TestInstaller::initTestCase()
{
    // The installer's parts run in this process too: their reports reach nothing, and their
    // registry store (settled at its first use) lies in a folder of the test's own.
    qputenv("PLENVO_PROMOTION_URL", "http://127.0.0.1:1");
    // Both report addresses are set before any installer code runs here, so the in-process parts
    // of rollbackRestoresRegistryValues and missingLibraryFailsTheInstall never reach the loopback
    // servers of other tests.
    qputenv("PLENVO_STATISTICS_URL", "http://127.0.0.1:1");
    // A failed QVERIFY in initTestCase aborts the whole run, since no test could rely on an
    // isolated store without this folder.
    QVERIFY(m_registry.isValid());
    // Must be set before the first use of the store in this process, because the store settles its
    // location then.
    qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_registry.path()));
}

void TestInstaller::init()
{
    // Runs before every test function and every data row: removing the folder removes all values
    // written before, so values like "old token" from rollbackRestoresRegistryValues cannot show
    // up in ownEntryIsListed.
    QDir(m_registry.path()).removeRecursively();
}

void TestInstaller::arguments_data()
{
    // Each row gives argv as raw bytes and the parsed options expected from it; "-" in the
    // directory or channel column stands for an option left unset.
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("directory"); // "-" when none was given
    QTest::addColumn<QString>("channel");

    // argv[0] takes part in parsing: the "program named setups" row turns silent from the program
    // path alone, and the "setups anywhere" row does so from any argument containing "setups". A
    // /d= value naming setups does not, as its own row shows.
    const QByteArray self = "/home/u/Quorel";
    QTest::newRow("none") << QList<QByteArray> { self } << false << "-"
                          << "-";
    QTest::newRow("silent and folder")
        << QList<QByteArray> { self, "/S", "/d=/srv/tools" } << true << "/srv/tools"
        << "-";
    // "/d=" with nothing after it sets the folder to an empty string, which differs from not
    // giving one ("-"); installDirFromSwitch then refuses it.
    QTest::newRow("empty folder") << QList<QByteArray> { self, "/d=" } << false << ""
                                  << "-";
    QTest::newRow("folder naming setups is no switch")
        << QList<QByteArray> { self, "/d=/srv/setups" } << false << "/srv/setups"
        << "-";
    // When a switch repeats, the later one replaces the earlier one: "/t=12345 /t=678" gives
    // channel 678, and two /d= switches give the last folder.
    QTest::newRow("later channel wins") << QList<QByteArray> { self, "/t=12345", "/t=678" } << false << "-"
                                        << "678";
    QTest::newRow("later folder wins") << QList<QByteArray> { self, "/d=/a", "/d=/b" } << false << "/b"
                                       << "-";
    QTest::newRow("program named setups")
        << QList<QByteArray> { "/home/u/Downloads/Plenvo_setups" } << true << "-"
        << "-";
    // Switches are case-sensitive and whole: "/s", "/D=", "/q" and "/Silent" are all ignored and
    // leave every option at its default.
    QTest::newRow("lower-case s ignored") << QList<QByteArray> { self, "/s" } << false << "-"
                                          << "-";
    QTest::newRow("upper-case D ignored") << QList<QByteArray> { self, "/D=/x" } << false << "-"
                                          << "-";
    QTest::newRow("q alone") << QList<QByteArray> { self, "/q" } << false << "-"
                             << "-";
    QTest::newRow("S must be whole") << QList<QByteArray> { self, "/Silent" } << false << "-"
                                     << "-";
    // The folder switch keeps UTF-8 bytes as characters, so a Chinese folder name comes back
    // unchanged as a QString.
    QTest::newRow("UTF-8 folder") << QList<QByteArray> { self, "/d=/srv/工具" } << false << "/srv/工具"
                                  << "-";
    QTest::newRow("setups anywhere") << QList<QByteArray> { self, "x-setups-y" } << true << "-"
                                     << "-";
}

void TestInstaller::arguments()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(bool, silent);
    QFETCH(QString, directory);
    QFETCH(QString, channel);
    const InstallOptions options = installer::parseInstallArguments(args);
    QCOMPARE(options.silent, silent);
    // value_or("-") maps an unset optional to the "-" of the data rows, so an unset folder and an
    // empty one ("") stay distinct in the comparison.
    QCOMPARE(options.directory.value_or(QStringLiteral("-")), directory);
    QCOMPARE(options.channel.value_or(QStringLiteral("-")), channel);
}

void TestInstaller::installDirectory_data()
{
    // Each row gives a /d= value and the install folder derived from it: the value with separators
    // collapsed and "Plenvo/" appended, or empty when it is refused.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("plain") << "/srv/tools"
                           << "/srv/tools/Plenvo/";
    QTest::newRow("trailing slash, no doubled separator") << "/srv/tools/"
                                                          << "/srv/tools/Plenvo/";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("root") << "/"
                          << "";
    QTest::newRow("relative") << "tools"
                              << "";
    QTest::newRow("dot-dot") << "/srv/../etc"
                             << "";
    QTest::newRow("doubled slash") << "/srv//tools"
                                   << "/srv/tools/Plenvo/";
    // Collapsing comes before the checks: "//srv///tools//" becomes "/srv/tools" and then
    // "/srv/tools/Plenvo/", while "///" collapses to "/" and is refused as the root folder.
    QTest::newRow("doubled slashes everywhere") << "//srv///tools//"
                                                << "/srv/tools/Plenvo/";
    // ".." is refused even when separators need collapsing first, so "/srv//../etc" never reaches
    // /etc.
    QTest::newRow("doubled slash, dot-dot") << "/srv//../etc"
                                            << "";
    QTest::newRow("only slashes") << "///"
                                  << "";
    // Control characters such as a newline or an escape sequence are refused; a blank and
    // non-ASCII letters are accepted, as the last row shows.
    QTest::newRow("newline") << "/srv/a\nb"
                             << "";
    QTest::newRow("escape") << "/srv/a\x1b[0m"
                            << "";
    QTest::newRow("blank and Chinese") << "/srv/my 工具"
                                       << "/srv/my 工具/Plenvo/";
}

void TestInstaller::installDirectory()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QString error;
    // The refusal must come with an error text and a success must leave it empty; error starts
    // empty, so success means it was never written.
    QCOMPARE(installer::installDirFromSwitch(argument, &error), expected);
    QCOMPARE(error.isEmpty(), !expected.isEmpty());
}

void TestInstaller::launcherQuotesThePath()
{
    // Characters that mean something to the Exec line or the desktop-entry format.
    const QString program = QStringLiteral("/srv/a \"b\" $c `d` 100%\\e/Plenvo/Plenvo");
    // Round trip: launcherText writes an Exec line for a path full of characters that are special
    // to Exec lines or to the desktop-entry format, and launcherProgram must read back exactly
    // that path.
    const QByteArray text
        = InstallTarget::launcherText(installer::kDisplayName, program, QStringLiteral("/i.png"));
    QCOMPARE(launcherProgram(text), program);
    // The exact Exec line is checked as well, so an escaping that launcherProgram happens to read
    // back but that differs from this form still fails.
    QVERIFY(text.contains(R"(Exec="/srv/a \\"b\\" \\$c \\`d\\` 100%%\\\\e/Plenvo/Plenvo")"
                          "\n"));
}

void TestInstaller::silentInstall_data()
{
    QTest::addColumn<bool>("asOrdinaryUser");
    // The system-wide row exists only when the test runs with effective uid 0; the per-user row
    // always exists, and when root runs it the installer is started under another uid through
    // setpriv.
    if (::geteuid() == 0)
        QTest::newRow("system-wide (root)") << false;
    QTest::newRow("per-user") << true;
}

void TestInstaller::silentInstall()
{
    QFETCH(bool, asOrdinaryUser);
    const bool root = ::geteuid() == 0;
    // The build lists the payload files; an empty list fails here, since the loop over payload
    // files would otherwise check nothing and pass.
    const QList<PayloadFile> manifest = payloadManifest();
    QVERIFY2(!manifest.isEmpty(), "the build wrote no payload list");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString base = tmp.path();
    if (asOrdinaryUser && root) {
        // Root's per-user row needs a folder the other uid can reach, so base moves to the one
        // shareFolderWithOtherUsers gives; an empty result means it could not be made.
        base = testsupport::shareFolderWithOtherUsers(tmp.path());
        QVERIFY(!base.isEmpty());
    }

    LoopbackServer server;
    QVERIFY(server.isListening());
    // The start report gets a token holding a blank and an ampersand, so the completion bodies
    // below prove it is percent-encoded ("tok%20107%26x") and the store proves it is saved as
    // received.
    server.script(InstallReporter::startInstallPath(),
        ScriptedReply::json(R"({"code":107,"data":{"token":"tok 107&x"}})"));
    server.script(InstallReporter::installCompletePath(), ScriptedReply::json(R"({"code":200})"));
    server.script(InstallReporter::dataStatsPath(), ScriptedReply::json(R"({"code":200})"));

    // installEnvironment points the installer at base (home, registry, shared data folders) and at
    // this server; the same environment also serves the helper processes that read the store.
    const QProcessEnvironment env = installEnvironment(base, server);
    const QString home = base + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Desktop")));
    // The installer running under the other uid must be able to write launchers into this home and
    // its Desktop, so both folders are opened to all users.
    if (asOrdinaryUser && root) {
        for (const QString &d : { home, home + QStringLiteral("/Desktop") })
            QVERIFY(QFile::setPermissions(d,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    }

    // A re-installation: an earlier token travels in the start report, values the installer
    // does not write stay.
    QVERIFY(
        setStoredValue(env, platform::kProductKeyPath, QStringLiteral("token"), QStringLiteral("old token")));
    // A value the installer does not write; it must still be there after the installation.
    QVERIFY(setStoredValue(env, platform::kProductKeyPath, QStringLiteral("keepMe"), QStringLiteral("kept")));
    if (asOrdinaryUser && root) {
        // The registry folder was made by us: let the installing user write its store.
        QVERIFY(QProcess::execute(QStringLiteral("chmod"),
                    { QStringLiteral("-R"), QStringLiteral("a+rwX"), base + QStringLiteral("/registry") })
            == 0);
    }

    const QString dir = base + QStringLiteral("/inst");
    // The installer appends "Plenvo/" to the /d= folder, as installDirFromSwitch shows, so this is
    // where the files land.
    const QString installDir = dir + QStringLiteral("/Plenvo/");
    const QString quorel = QCoreApplication::applicationDirPath() + QStringLiteral("/Quorel");
    // "/t=678" sets the channel, which comes back below as channelID in the store, user_code in
    // the form reports and the statistics JSON.
    QStringList args { QStringLiteral("/S"), QStringLiteral("/d=") + dir, QStringLiteral("/t=678") };
    QString program = quorel;
    if (asOrdinaryUser && root) {
        args.prepend(quorel);
        // setpriv options go first, then the installer path and its own arguments: the real and
        // effective user and group ids become 65534 and all supplementary groups are dropped.
        args = QStringList {
            QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")
        } + args;
        program = QStringLiteral("setpriv");
    }
    // A running copy of the installed program is ended; a program of the same name elsewhere
    // is not. (Only where the installer runs as the test's own user.)
    const bool sameUser = !(asOrdinaryUser && root);
    QProcess installedCopy, otherCopy;
    if (sameUser) {
        // Two copies of the sleeper helper under the program's file name: one inside the install
        // folder and one in another folder; only the first may be ended by the installer.
        QVERIFY(QDir().mkpath(installDir) && QDir().mkpath(base + QStringLiteral("/other")));
        for (const QString &folder : { installDir, base + QStringLiteral("/other/") }) {
            QVERIFY(QFile::copy(
                testsupport::helperProgram(QStringLiteral("sleeper")), folder + QStringLiteral("Plenvo")));
        }
        installedCopy.start(installDir + QStringLiteral("Plenvo"), { base + QStringLiteral("/r1") });
        otherCopy.start(base + QStringLiteral("/other/Plenvo"), { base + QStringLiteral("/r2") });
        // Each copy creates the file named by its argument once it runs, so waiting for r1 and r2
        // ensures both processes exist before the installer looks for running copies.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(base + QStringLiteral("/r1"))
                && QFileInfo::exists(base + QStringLiteral("/r2")),
            kHelperMs);
    }

    QProcess p;
    // For the other uid the environment is adapted by environmentForOtherUser for base; otherwise
    // the prepared one is used unchanged.
    p.setProcessEnvironment(asOrdinaryUser && root ? testsupport::environmentForOtherUser(env, base) : env);
    p.start(program, args);
    QVERIFY(p.waitForFinished(60000));
    const QByteArray errors = p.readAllStandardError();
    // Exit status and code must both be clean; on failure the installer's standard error becomes
    // the message.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, errors.constData());
    if (sameUser) {
        // The copy inside the install folder must have ended on its own; the other is still
        // running and the test ends it itself so it does not outlive the test.
        QVERIFY(installedCopy.waitForFinished(kHelperMs));
        QCOMPARE(otherCopy.state(), QProcess::Running);
        otherCopy.kill();
        otherCopy.waitForFinished(5000);
    }

    // Every payload file, byte for byte, with its mode.
    for (const PayloadFile &file : manifest) {
        const QString installed = installDir + file.relativePath;
        // Byte-for-byte comparison of each installed file with the build's source, then its exact
        // mode from the manifest.
        QVERIFY2(readAll(installed) == readAll(file.source), qPrintable(installed));
        QCOMPARE(modeOf(installed), file.mode);
    }
    QCOMPARE(modeOf(installDir), 0755);
    QCOMPARE(modeOf(installDir + QStringLiteral("data")), 0755);

    // The store, read by a fresh process.
    const QString product = platform::kProductKeyPath;
    const QString uninstall = platform::kUninstallEntryPath;
    // VersionID is a DWORD and DisplayVersion a string; channelID comes from /t=678, the token
    // from the start reply (replacing "old token"), and deviceCode equals what DeviceCode()
    // computes in this process.
    QCOMPARE(storedValue(env, product, QStringLiteral("VersionID")), QStringLiteral("REG_DWORD 152"));
    QCOMPARE(storedValue(env, product, QStringLiteral("DisplayVersion")), QStringLiteral("REG_SZ 1.6.9.4"));
    QCOMPARE(storedValue(env, product, QStringLiteral("channelID")), QStringLiteral("REG_SZ 678"));
    QCOMPARE(storedValue(env, product, QStringLiteral("token")), QStringLiteral("REG_SZ tok 107&x"));
    QCOMPARE(
        storedValue(env, product, QStringLiteral("deviceCode")), QStringLiteral("REG_SZ ") + DeviceCode());
    QCOMPARE(storedValue(env, product, QStringLiteral("extendInfo")), QStringLiteral("REG_SZ 0"));
    QCOMPARE(storedValue(env, product, QStringLiteral("keepMe")), QStringLiteral("REG_SZ kept"));
    QCOMPARE(storedValue(env, uninstall, QStringLiteral("DisplayName")),
        QStringLiteral("REG_SZ ") + installer::kDisplayName);
    // UninstallString and DisplayIcon name files inside the install folder; these exact values are
    // what the uninstall run at the end of the test and the installed-program list rely on.
    QCOMPARE(storedValue(env, uninstall, QStringLiteral("UninstallString")),
        QStringLiteral("REG_SZ ") + installDir + "Uninstall");
    QCOMPARE(storedValue(env, uninstall, QStringLiteral("DisplayIcon")),
        QStringLiteral("REG_SZ ") + installDir + "Plenvo");
    QCOMPARE(storedValue(env, uninstall, QStringLiteral("Publisher")),
        QStringLiteral("REG_SZ Drelmar网络有限公司"));
    QCOMPARE(storedValue(env, uninstall, QStringLiteral("DisplayVersion")), QStringLiteral("REG_SZ 1.6.9.4"));

    // Launchers: valid desktop entries starting the installed program.
    QStringList launchers;
    // A per-user installation writes a menu launcher and a desktop launcher, the desktop one
    // executable, and creates the user data folder; a system-wide one writes only the shared menu
    // launcher and leaves the Desktop folder empty.
    if (asOrdinaryUser) {
        launchers << home + QStringLiteral("/.local/share/applications/Plenvo.desktop")
                  << home + QStringLiteral("/Desktop/Plenvo.desktop");
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/.local/share/Plenvo/User Data")));
        QCOMPARE(modeOf(launchers[1]), 0755);
    } else {
        launchers << base + QStringLiteral("/sysshare/applications/Plenvo.desktop");
        QVERIFY(QDir(home + QStringLiteral("/Desktop")).isEmpty());
    }
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    for (const QString &launcher : launchers) {
        const QByteArray text = readAll(launcher);
        QCOMPARE(launcherProgram(text), installDir + QStringLiteral("Plenvo"));
        QVERIFY(text.contains("Name=" + installer::kDisplayName.toUtf8() + '\n'));
        // A missing validator fails the test instead of skipping the check, so launchers are never
        // left unvalidated unnoticed.
        if (validator.isEmpty())
            QFAIL("desktop-file-validate is missing (scripts/setup installs it)");
        QProcess check;
        check.start(validator, { launcher });
        QVERIFY(check.waitForFinished(kHelperMs));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
    }

    // Reports, with exact bodies: the start report, then the completion report and its
    // statistics record twice (the window's and the worker's).
    const QByteArray prefix = "device_code=" + enc(DeviceCode());
    // The machine fields as the reports send them: MAC list, system info with the 64-bit suffix,
    // processor name and the product version.
    const QByteArray machine = "&mac=" + enc(InstallReporter::macList())
        + "&system_info=" + enc(MyDefine::systemInfo() + QStringLiteral(" 64位"))
        + "&device_model=" + enc(MyDefine::processorName()) + "&version=1.6.9.4";
    const auto starts = server.requestsTo(InstallReporter::startInstallPath());
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0].method, QByteArray("POST"));
    QCOMPARE(starts[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The start report has user_code right after the device code, then the machine fields without
    // version, then version, other_code=0 and the earlier token read from the store ("old token"
    // sent as "old%20token").
    QCOMPARE(starts[0].body,
        prefix + "&user_code=678" + machine.left(machine.indexOf("&version"))
            + "&version=1.6.9.4&other_code=0&token=old%20token");
    const auto completions = server.requestsTo(InstallReporter::installCompletePath());
    // Two completion reports, each carrying the token from the start reply.
    QCOMPARE(completions.size(), 2);
    for (const auto &request : completions)
        QCOMPARE(request.body, prefix + machine + "&token=tok%20107%26x");
    const auto stats = server.requestsTo(InstallReporter::dataStatsPath());
    QCOMPARE(stats.size(), 2);
    // The statistics body is compared byte for byte, so a change in key order, indentation or the
    // trailing newline fails the test.
    const QByteArray statsBody = "{\n    \"device_code\": \"" + DeviceCode().toUtf8()
        + "\",\n    \"other_code\": \"0\",\n    \"sid\": 7,\n    \"type\": 1,\n    \"user_code\": "
          "\"678\"\n}\n";
    for (const auto &request : stats) {
        QCOMPARE(request.body, statsBody);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    }

    // The installed Uninstall hands the removal over to the installed Vestrel stand-in, with
    // no display either.
    const QString log = base + QStringLiteral("/standin.log");
    QProcessEnvironment uninstallEnv = env;
    // The log path tells the program the uninstaller hands over to where to record its start; the
    // test reads that log below.
    uninstallEnv.insert(QStringLiteral("PLENVO_STANDIN_LOG"), log);
    QProcess un;
    un.setProcessEnvironment(uninstallEnv);
    un.start(installDir + QStringLiteral("Uninstall"), QStringList());
    QVERIFY(un.waitForFinished(20000));
    // The installed uninstaller is expected to exit with code 1 after handing the removal over.
    QCOMPARE(un.exitCode(), 1);
    // The log line may be written after the uninstaller has ended, hence the retrying check
    // bounded by kHelperMs.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("\tVestrel\tShow"), kHelperMs);
}

void TestInstaller::failedFileFailsTheInstall()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    LoopbackServer server;
    QVERIFY(server.isListening());
    server.script(
        InstallReporter::startInstallPath(), ScriptedReply::json(R"({"code":200,"data":{"token":"t"}})"));
    server.script(InstallReporter::installCompletePath(), ScriptedReply::json(R"({"code":200})"));
    server.script(InstallReporter::dataStatsPath(), ScriptedReply::json(R"({"code":200})"));

    // A folder stands where a program must go.
    const QString installDir = tmp.path() + QStringLiteral("/inst/Plenvo/");
    // mkpath makes "Uninstall" a non-empty folder, so the installer cannot put its program file
    // there.
    QVERIFY(QDir().mkpath(installDir + QStringLiteral("Uninstall/inside")));

    const QProcessEnvironment env = installEnvironment(tmp.path(), server);
    // runQuorel starts the installer with this environment and arguments and returns its exit code
    // and standard error.
    const QuorelRun run = runQuorel(env, { QStringLiteral("/S"), QStringLiteral("/d=") + tmp.path() + QStringLiteral("/inst") });
    const QByteArray errors = run.errors;
    QCOMPARE(run.exitCode, 1);
    // The failure message must name the path that could not be written.
    QVERIFY2(
        errors.contains(QFile::encodeName(installDir + QStringLiteral("Uninstall"))), errors.constData());

    // Nothing claims a finished installation: no entries, no launcher, no completion report,
    // and no temporary file left beside the folder.
    QCOMPARE(storedValue(env, platform::kUninstallEntryPath, QStringLiteral("DisplayName")),
        QStringLiteral("missing"));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/sysshare/applications/Plenvo.desktop")));
    QVERIFY(
        !QFileInfo::exists(tmp.path() + QStringLiteral("/home/.local/share/applications/Plenvo.desktop")));
    QCOMPARE(server.requestsTo(InstallReporter::installCompletePath()).size(), 0);
    // filter() matches substrings, so any file named "Uninstall." plus a suffix left in the
    // install folder would be listed here and fail the comparison.
    QCOMPARE(QDir(installDir).entryList(QDir::Files).filter(QStringLiteral("Uninstall.")), QStringList());
}

void TestInstaller::runningCopiesThroughLinks_data()
{
    // Each row names the install path handed to runningCopies relative to the test folder, and
    // whether the running program's file is deleted before the search.
    QTest::addColumn<QString>("asked"); // the install path the installer is given, below base
    QTest::addColumn<bool>("removeFile"); // the running program's file replaced since it started
    QTest::newRow("plain path") << "real/Plenvo/Plenvo" << false;
    QTest::newRow("folder through a link") << "link/Plenvo/Plenvo" << false;
    QTest::newRow("doubled separator and link") << "link//Plenvo/Plenvo" << false;
    QTest::newRow("file replaced, through a link") << "link/Plenvo/Plenvo" << true;
}

// The running copy is found whichever way the install folder is named.
void TestInstaller::runningCopiesThroughLinks()
{
    QFETCH(QString, asked);
    QFETCH(bool, removeFile);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString real = tmp.path() + QStringLiteral("/real/Plenvo/");
    QVERIFY(QDir().mkpath(real));
    // "link" is a symbolic link to "real", so the same running program can be named through two
    // folder paths.
    QVERIFY(QFile::link(tmp.path() + QStringLiteral("/real"), tmp.path() + QStringLiteral("/link")));
    QVERIFY(QFile::copy(testsupport::helperProgram(QStringLiteral("sleeper")), real + QStringLiteral("Plenvo")));
    QProcess copy;
    copy.start(real + QStringLiteral("Plenvo"), { tmp.path() + QStringLiteral("/r") });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(tmp.path() + QStringLiteral("/r")), kHelperMs);
    const qint64 pid = copy.processId();
    // The file is deleted while its process keeps running, so the search cannot rely on the
    // program's file still existing on disk.
    if (removeFile)
        QVERIFY(QFile::remove(real + QStringLiteral("Plenvo")));
    // The result must be exactly the one pid whichever way the folder is named: plain, through the
    // link, or with a doubled separator.
    const QList<qint64> found = Worker::runningCopies(tmp.path() + QLatin1Char('/') + asked);
    // The copy is ended before the comparison, so a failed comparison does not leave it running.
    copy.kill();
    copy.waitForFinished(5000);
    QCOMPARE(found, QList<qint64> { pid });
}

// A failed installation over an earlier one: the store cannot be written once the program
// files and the menu launcher are in place. Everything goes back as it was, and the earlier
// program still starts; a first installation leaves nothing behind.
void TestInstaller::failedInstallLeavesThePreviousOne_data()
{
    // Whether an earlier installation is put in place before the failing one; a first installation
    // must leave no trace.
    QTest::addColumn<bool>("previous");
    QTest::newRow("over an earlier installation") << true;
    QTest::newRow("first installation") << false;
}

void TestInstaller::failedInstallLeavesThePreviousOne()
{
    QFETCH(bool, previous);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    LoopbackServer server;
    QVERIFY(server.isListening());
    QProcessEnvironment env = installEnvironment(tmp.path(), server);
    // The store cannot be written: its file is no store (root included), and it is never
    // written over.
    const QString hive = tmp.path()
        + (::geteuid() == 0 ? QStringLiteral("/registry/system") : QStringLiteral("/registry/user"))
        + QStringLiteral("/HKEY_LOCAL_MACHINE.json");
    QVERIFY(QDir().mkpath(QFileInfo(hive).path()));
    QVERIFY(writeFileBytes(hive, "not a store"));

    const QString installDir = tmp.path() + QStringLiteral("/inst/Plenvo/");
    const bool root = ::geteuid() == 0;
    // The menu launcher's location depends on the uid: shared data folder for root, the user's
    // data folder otherwise.
    const QString launcher = root ? tmp.path() + QStringLiteral("/sysshare/applications/Plenvo.desktop")
                                  : tmp.path() + QStringLiteral("/home/.local/share/applications/Plenvo.desktop");
    const QByteArray oldLauncher = "[Desktop Entry]\nType=Application\nName=old\nExec=old\n";
    const QByteArray sleeper = readAll(testsupport::helperProgram(QStringLiteral("sleeper")));
    // The earlier installation: the sleeper as the program (so it can be shown to start
    // afterwards), a text as uninstaller and a launcher with known contents.
    if (previous) {
        QVERIFY(QDir().mkpath(installDir));
        QVERIFY(writeFileBytes(installDir + QStringLiteral("Plenvo"), sleeper, 0755));
        QVERIFY(writeFileBytes(installDir + QStringLiteral("Uninstall"), "old uninstall", 0755));
        QVERIFY(writeFileBytes(launcher, oldLauncher));
    }

    const QuorelRun run = runQuorel(env, { QStringLiteral("/S"), QStringLiteral("/d=") + tmp.path() + QStringLiteral("/inst") });
    const QByteArray errors = run.errors;
    QCOMPARE(run.exitCode, 1);
    // The failure message must contain this exact text; no completion report may have been sent.
    QVERIFY2(errors.contains("无法写入注册信息"), errors.constData());
    QCOMPARE(server.requestsTo(InstallReporter::installCompletePath()).size(), 0);

    if (!previous) {
        // On a first installation the /inst folder itself, not just its product folder, must be
        // gone.
        QVERIFY2(!QFileInfo::exists(tmp.path() + QStringLiteral("/inst")), "the install folder stayed");
        QVERIFY(!QFileInfo::exists(launcher));
        return;
    }
    // The earlier files, byte for byte, and nothing of the new installation beside them.
    QCOMPARE(QDir(installDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        (QStringList { QStringLiteral("Plenvo"), QStringLiteral("Uninstall") }));
    QVERIFY(readAll(installDir + QStringLiteral("Plenvo")) == sleeper);
    QCOMPARE(readAll(installDir + QStringLiteral("Uninstall")), QByteArray("old uninstall"));
    QCOMPARE(readAll(launcher), oldLauncher);
    // Likewise the launcher folder must hold only the restored launcher and no hidden leftovers.
    QCOMPARE(QDir(QFileInfo(launcher).path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Plenvo.desktop") });
    // ... and the earlier program starts.
    QProcess old;
    // The restored program still runs: it creates the "started" file once it has started.
    old.start(installDir + QStringLiteral("Plenvo"), { tmp.path() + QStringLiteral("/started") });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(tmp.path() + QStringLiteral("/started")), kHelperMs);
    old.kill();
    old.waitForFinished(5000);
}

// Two installations of one user at once, into folders of their own. The first fails at its
// last step (its desktop folder is a file) and undoes what it wrote; the second wrote the same
// launcher and registry entries meanwhile and says it succeeded, so what it wrote must stand.
void TestInstaller::overlappingInstallsTakeTurns()
{
    const bool root = ::geteuid() == 0;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Launchers on the desktop are made for an ordinary user only: as root, both run as one.
    const QString base = root ? testsupport::shareFolderWithOtherUsers(tmp.path()) : tmp.path();
    QVERIFY(!base.isEmpty());
    LoopbackServer server;
    QVERIFY(server.isListening());
    server.script(InstallReporter::startInstallPath(), ScriptedReply::json(R"({"code":200})"));
    server.script(InstallReporter::installCompletePath(), ScriptedReply::json(R"({"code":200})"));
    server.script(InstallReporter::dataStatsPath(), ScriptedReply::json(R"({"code":200})"));

    // The second installation uses the prepared home; the first differs only in HOME, whose
    // Desktop is a plain file, so its desktop launcher cannot be written.
    const QProcessEnvironment second = installEnvironment(base, server);
    QProcessEnvironment first = second;
    first.insert(QStringLiteral("HOME"), base + QStringLiteral("/homeA"));
    const QString home = second.value(QStringLiteral("HOME"));
    QVERIFY(
        QDir().mkpath(home + QStringLiteral("/Desktop")) && QDir().mkpath(base + QStringLiteral("/homeA")));
    QVERIFY(writeFileBytes(base + QStringLiteral("/homeA/Desktop"), "not a folder"));
    for (const QString &d : { home, home + QStringLiteral("/Desktop"), base + QStringLiteral("/homeA") })
        QVERIFY(QFile::setPermissions(d, QFileDevice::Permissions(0x7777)));

    const QString quorel = QCoreApplication::applicationDirPath() + QStringLiteral("/Quorel");
    // Starts one installer for the given environment and folder, under the other uid via setpriv
    // when running as root.
    auto start = [&](QProcess &p, const QProcessEnvironment &env, const QString &dir) {
        QStringList args { QStringLiteral("/S"), QStringLiteral("/d=") + dir };
        p.setProcessEnvironment(root ? testsupport::environmentForOtherUser(env, base) : env);
        if (root)
            p.start(QStringLiteral("setpriv"),
                QStringList { "--reuid=65534", "--regid=65534", "--clear-groups", quorel } + args);
        else
            p.start(quorel, args);
    };
    QProcess a, b;
    start(a, first, base + QStringLiteral("/instA"));
    // The one-second pause lets the first installation start ahead of the second; the checks below
    // expect the second's writes to be what remains.
    QTest::qWait(1000);
    start(b, second, base + QStringLiteral("/instB"));
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));
    // Only a non-zero exit is required of the first; the second must end normally with code 0, and
    // its standard error becomes the message otherwise.
    QVERIFY2(a.exitCode() != 0, "the first installation did not fail");
    QVERIFY2(
        b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0, b.readAllStandardError().constData());

    const QString installed = base + QStringLiteral("/instB/Plenvo/");
    // Both launchers must start the second installation's program, not the first's and not the
    // state from before the first rolled back.
    for (const QString &launcher : { home + QStringLiteral("/.local/share/applications/Plenvo.desktop"),
             home + QStringLiteral("/Desktop/Plenvo.desktop") })
        QCOMPARE(launcherProgram(readAll(launcher)), installed + QStringLiteral("Plenvo"));
    QCOMPARE(storedValue(second, platform::kUninstallEntryPath, QStringLiteral("UninstallString")),
        QStringLiteral("REG_SZ ") + installed + QStringLiteral("Uninstall"));
    QCOMPARE(storedValue(second, platform::kProductKeyPath, QStringLiteral("VersionID")),
        QStringLiteral("REG_DWORD 152"));
    QVERIFY(QFileInfo::exists(installed + QStringLiteral("Plenvo")));
}

// Values written to the store go back to what they were; a key that was not there goes.
void TestInstaller::rollbackRestoresRegistryValues()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    {
        platform::RegistrySettings product(platform::kProductKeyPath);
        product.setValue(QStringLiteral("token"), platform::RegType::Sz, QStringLiteral("old token"));
        // A DWORD of 100, so the checks after rollback can tell that both the type and the value
        // were restored.
        product.setValue(QStringLiteral("VersionID"), platform::RegType::Dword, 100u);
        product.setValue(QStringLiteral("keepMe"), platform::RegType::Sz, QStringLiteral("kept"));
        QVERIFY(product.sync());
    }
    InstallTarget target;
    // The target is given the install folder and display name; writeRegistry writes the product
    // and uninstall entries into this process's store.
    target.set(tmp.path() + QStringLiteral("/inst/Plenvo/"), installer::kDisplayName);
    QString error;
    QVERIFY2(target.writeRegistry(&error), qPrintable(error));
    // channelID is written as the current channel, proving the write took place before rollback
    // removes it.
    QCOMPARE(platform::RegistrySettings(platform::kProductKeyPath).text(QStringLiteral("channelID")),
        installer::currentChannel());
    target.rollback();

    const platform::RegistrySettings product(platform::kProductKeyPath);
    QCOMPARE(product.text(QStringLiteral("token")), QStringLiteral("old token"));
    // The restored VersionID must again be a DWORD of 100, not a string holding "100".
    QCOMPARE(product.typedValue(QStringLiteral("VersionID"))->type, platform::RegType::Dword);
    QCOMPARE(product.value(QStringLiteral("VersionID")).toUInt(), 100u);
    QCOMPARE(product.text(QStringLiteral("keepMe")), QStringLiteral("kept"));
    // channelID and deviceCode did not exist before the write, so rollback must remove them
    // instead of leaving the written values.
    QVERIFY(!product.contains(QStringLiteral("channelID")));
    QVERIFY(!product.contains(QStringLiteral("deviceCode")));
    const platform::RegistrySettings uninstall(platform::kUninstallEntryPath);
    // The uninstall entry was absent before, so no key may remain below the uninstall path and no
    // installed program may be listed.
    QVERIFY(uninstall.childKeys().isEmpty());
    QVERIFY(MyDefine::listUninstallKeyPrograms(false).isEmpty());
}

// The uninstall entry as written names the installed program so that the installed-program
// list (as Plenvo reads it; the entry lies below Wow6432Node) shows the product.
void TestInstaller::ownEntryIsListed()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString installDir = tmp.path() + QStringLiteral("/inst/Plenvo/");
    // Tiny scripts stand at the program and uninstaller paths, so the entry names files that
    // exist.
    QVERIFY(writeFileBytes(installDir + QStringLiteral("Plenvo"), "#!/bin/sh\n", 0755));
    QVERIFY(writeFileBytes(installDir + QStringLiteral("Uninstall"), "#!/bin/sh\n", 0755));
    InstallTarget target;
    target.set(installDir, installer::kDisplayName);
    QString error;
    QVERIFY2(target.writeRegistry(&error), qPrintable(error));
    // commit keeps what writeRegistry wrote; the entry must then appear in the list the product
    // reads.
    target.commit();
    bool listed = false;
    // The entry counts only if name, program path, uninstaller path and version all match.
    for (const InstalledProgram &p : MyDefine::listUninstallKeyPrograms(false))
        listed = listed
            || (p.displayName == installer::kDisplayName && p.programPath == installDir + "Plenvo"
                && p.uninstallPath == installDir + "Uninstall" && p.displayVersion == installer::kProductVersion);
    QVERIFY(listed);
}

void TestInstaller::loaderTrace()
{
    // Lines shaped like a loader trace: found libraries and the vDSO line are ignored, and "not
    // found" lines give the missing names.
    const QByteArray trace = "\tlinux-vdso.so.1 (0x00007ffd)\n"
                             "\tlibtesseract.so.5 => not found\n"
                             "\tlibQt5Core.so.5 => /lib/x86_64-linux-gnu/libQt5Core.so.5 (0x00007f)\n"
                             "\tlibmystery.so.2 => not found\n"
                             "\tlibtesseract.so.5 => not found\n";
    // Names come in first-seen order and each only once: libtesseract.so.5 appears twice and is
    // listed once.
    QCOMPARE(installer::missingInLoaderTrace(trace),
        (QStringList { QStringLiteral("libtesseract.so.5"), QStringLiteral("libmystery.so.2") }));
    const QString message = installer::missingLibrariesMessage(installer::missingInLoaderTrace(trace));
    // The message pairs a library with its package where one is known and gives the apt-get
    // command for it; a library without a known package is still named.
    QVERIFY2(message.contains(QStringLiteral("libtesseract.so.5 (libtesseract5)")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("libmystery.so.2")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("apt-get install libtesseract5")), qPrintable(message));
    // Package names as derived here: "libqrencode.so.4" gives "libqrencode4", and
    // "libQt5X11Extras.so.5" gives the lower-cased "libqt5x11extras5".
    QCOMPARE(installer::debianPackageFor(QStringLiteral("libqrencode.so.4")), QStringLiteral("libqrencode4"));
    QCOMPARE(installer::debianPackageFor(QStringLiteral("libQt5X11Extras.so.5")), QStringLiteral("libqt5x11extras5"));
}

// A carried program needing a library this machine lacks: the installation fails naming it and
// leaves nothing installed. (The program is a real one whose needed library was renamed.)
void TestInstaller::missingLibraryFailsTheInstall()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The worker runs in this process, so its launcher folders are redirected into the test folder
    // through these variables and cleared again at the end.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home/.local/share")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(tmp.path() + QStringLiteral("/sysshare")));

    QByteArray program = readAll(testsupport::helperProgram(QStringLiteral("sleeper")));
    QVERIFY(program.contains("libgcc_s.so.1"));
    // The replacement has the same length as the original name, so the file's size and offsets
    // stay as they were and only the needed library's name changes.
    program.replace("libgcc_s.so.1", "libgcc_x.so.1");
    installer::Payload payload {
        { QString(), QStringLiteral("Plenvo"), 0755, 10, program },
        { QString(), QStringLiteral("Plenvo.png"), 0644, 50, QByteArray("icon") },
    };
    const QString installDir = tmp.path() + QStringLiteral("/inst/Plenvo/");
    Worker worker;
    worker.setInstallDir(installDir);
    worker.setPayload(payload);
    // doWork runs to its end in this call, so failure() is final on return.
    worker.doWork();

    // The failure text must name the renamed library; the /inst folder, both possible launchers
    // and the uninstall entry must all be absent.
    QVERIFY2(worker.failure().contains(QStringLiteral("libgcc_x.so.1")), qPrintable(worker.failure()));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/inst")));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/sysshare/applications/Plenvo.desktop")));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/home/.local/share/applications/Plenvo.desktop")));
    QVERIFY(platform::RegistrySettings(platform::kUninstallEntryPath).childKeys().isEmpty());
    for (const char *name : { "XDG_DATA_HOME", "XDG_DATA_DIRS" })
        qunsetenv(name);
}

// scripts/run's install step in a scratch home, without a display and without a network: it
// installs the build silently and quietly and names the installed program, which finds its
// device code; as root everything stays below the one folder it is given.
void TestInstaller::runScriptInstalls()
{
    // The script must exist and be executable in the source tree, which fails with its path
    // otherwise.
    const QString script = testsupport::sourceDir() + QStringLiteral("/scripts/install-and-start");
    QVERIFY2(QFileInfo(script).isExecutable(), qPrintable(script));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    LoopbackServer server;
    QProcessEnvironment env = installEnvironment(tmp.path(), server);
    // Nothing answers the reports.
    env.insert(QStringLiteral("PLENVO_PROMOTION_URL"), QStringLiteral("http://127.0.0.1:1"));
    env.insert(QStringLiteral("PLENVO_STATISTICS_URL"), QStringLiteral("http://127.0.0.1:1"));
    // Without PLENVO_REGISTRY_ROOT the script and the installer pick the store location
    // themselves, which the checks below test.
    env.remove(QStringLiteral("PLENVO_REGISTRY_ROOT"));
    env.insert(QStringLiteral("PLENVO_BUILD_DIR"), QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    // The run root holds a blank, so the script must handle a path with a blank.
    const QString place = tmp.path() + QStringLiteral("/run root");
    env.insert(QStringLiteral("PLENVO_RUN_ROOT"), place);
    const bool root = ::geteuid() == 0;
    const QString home = tmp.path() + QStringLiteral("/home");

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(script, { QStringLiteral("--install-only") });
    QVERIFY(p.waitForFinished(120000));
    const QByteArray errors = p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, errors.constData());
    // Standard error must be empty, not just the exit code zero: the script has to install
    // quietly.
    QCOMPARE(errors, QByteArray());
    // The script prints the installed program's path on standard output; it must be the run root's
    // product folder as root and the user's .local/opt folder otherwise.
    const QString program = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    const QString expected = root ? place + QStringLiteral("/Plenvo/Plenvo") : home + QStringLiteral("/.local/opt/Plenvo/Plenvo");
    QCOMPARE(program, expected);
    QVERIFY(QFileInfo(program).isExecutable());

    QProcessEnvironment reader = env;
    if (root)
        reader.insert(QStringLiteral("PLENVO_REGISTRY_ROOT"), place + QStringLiteral("/registry"));
    QCOMPARE(storedValue(reader, platform::kProductKeyPath, QStringLiteral("deviceCode")),
        QStringLiteral("REG_SZ ") + DeviceCode());
    const QString launcher = root ? place + QStringLiteral("/share/applications/Plenvo.desktop")
                                  : home + QStringLiteral("/.local/share/applications/Plenvo.desktop");
    QCOMPARE(launcherProgram(readAll(launcher)), program);
    if (root) {
        // Only the one folder: nothing in the scratch home or the data folders it was given.
        QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList { QStringLiteral("Plenvo"), QStringLiteral("registry"), QStringLiteral("share") }));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local")));
        QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/sysshare")));
    }
}

// Root's writes to the system store, and a system-wide installation, while an ordinary user
// tries to hold each of the store's lock files: those of this version, which he cannot open,
// or wide ones an earlier version left, which he opened and holds.
void TestInstaller::otherUsersCannotHoldUpSystemWrites_data()
{
    // Whether the lock files are made wide (0644) beforehand, so the other user can open and hold
    // them, or left at 0600, which he cannot open.
    QTest::addColumn<bool>("earlierWideFiles");
    QTest::newRow("lock files of this version") << false;
    QTest::newRow("wide lock files of an earlier version, held") << true;
}

void TestInstaller::otherUsersCannotHoldUpSystemWrites()
{
    QFETCH(bool, earlierWideFiles);
    // Without root no second user can be set up, so the test is skipped.
    if (::geteuid() != 0)
        QSKIP("needs root, to write the system store beside another user");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(!testsupport::shareFolderWithOtherUsers(tmp.path()).isEmpty());
    LoopbackServer server;
    QVERIFY(server.isListening());
    const QProcessEnvironment env = installEnvironment(tmp.path(), server);
    // The first write creates the system store and its lock file, which the check below requires
    // to exist.
    QVERIFY(setStoredValue(env, platform::kProductKeyPath, QStringLiteral("token"), QStringLiteral("first")));
    // As root makes them: other users may enter the system store and read it.
    const QString system = tmp.path() + QStringLiteral("/registry/system");
    for (const QString &folder : { tmp.path() + QStringLiteral("/registry"), system })
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The store's own lock file and the installation's lock file in the system store folder.
    const QStringList locks { system + QStringLiteral("/HKEY_LOCAL_MACHINE.json.lock"),
        system + QStringLiteral("/install.lock") };
    QVERIFY(QFileInfo::exists(locks[0]));
    QVERIFY(writeFileBytes(locks[1], QByteArray(), earlierWideFiles ? 0644 : 0600));
    if (earlierWideFiles)
        QCOMPARE(::chmod(QFile::encodeName(locks[0]).constData(), 0644), 0);

    QList<qint64> holders;
    // The scope guard ends the other user's processes when the test returns, also after a failed
    // check; holders already reaped are set to 0.
    auto cleanup = qScopeGuard([&] {
        for (qint64 pid : holders)
            testsupport::endForeignProcess(pid);
    });
    for (const QString &lock : locks) {
        // flock -x takes an exclusive lock on the file and keeps it while "sleep 120" runs; a pid
        // above 0 means the process was started.
        holders << testsupport::startAsOtherUser(QStringLiteral("/usr/bin/flock"),
            { QStringLiteral("-x"), lock, QStringLiteral("sleep"), QStringLiteral("120") });
        QVERIFY(holders.last() > 0);
    }
    // Held by the other user as long as the file was open to him; else his flock gave up.
    for (int i = 0; i < locks.size(); ++i) {
        if (earlierWideFiles) {
            QTRY_VERIFY_WITH_TIMEOUT(testsupport::heldByAnother(locks[i]), kHelperMs);
        } else {
            int status = 0;
            const QDeadlineTimer deadline(kHelperMs);
            // Polls every 20 ms with WNOHANG until flock ends or kHelperMs passes. If it is still
            // running at the deadline, status stays 0, which reads as a normal exit with code 0,
            // so the check below fails then as well.
            while (::waitpid(pid_t(holders[i]), &status, WNOHANG) == 0 && !deadline.hasExpired())
                QTest::qWait(20);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) != 0, "the other user holds the lock file");
            // The holder is already reaped here, so its entry is cleared.
            holders[i] = 0;
        }
    }

    // A write he held up would wait for the store's lock as long as writers do (10 s) and then
    // fail, so its success is what tells; a time bound below that wait was none to spare for
    // a sanitized writer on a busy machine.
    QElapsedTimer clock;
    clock.start();
    // The timer only serves the failure message; success itself is what shows the write was not
    // held up.
    QVERIFY2(
        setStoredValue(env, platform::kProductKeyPath, QStringLiteral("token"), QStringLiteral("second")),
        qPrintable(QStringLiteral("root's write failed after %1 ms: held up by the other user?")
                       .arg(clock.elapsed())));
    QCOMPARE(storedValue(env, platform::kProductKeyPath, QStringLiteral("token")),
        QStringLiteral("REG_SZ second"));
    // A full system-wide installation under the same conditions must succeed and write VersionID.
    const QuorelRun run = runQuorel(
        env, { QStringLiteral("/S"), QStringLiteral("/d=") + tmp.path() + QStringLiteral("/inst") });
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(storedValue(env, platform::kProductKeyPath, QStringLiteral("VersionID")),
        QStringLiteral("REG_DWORD 152"));
    // After the installation both lock files must be 0600, the wide ones included, and neither may
    // be held by the other user.
    for (const QString &lock : locks) {
        QCOMPARE(modeOf(lock), 0600);
        QVERIFY(!testsupport::heldByAnother(lock));
    }
    // Readers need no lock: the other user reads the store he could not lock.
    QProcess reader;
    // The other user reads the store through registry_tool under setpriv and gets the installed
    // VersionID.
    reader.setProcessEnvironment(testsupport::environmentForOtherUser(env, tmp.path()));
    reader.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            testsupport::helperProgram(QStringLiteral("registry_tool")), QStringLiteral("get"),
            platform::kProductKeyPath, QStringLiteral("VersionID") });
    QVERIFY(reader.waitForFinished(kHelperMs));
    QCOMPARE(reader.readAllStandardOutput().trimmed(), QByteArray("REG_DWORD 152"));
}

// On a file system that refuses locks the installation goes on without its lock and writes the
// store, saying once that it could not lock.
void TestInstaller::installsWhereLocksAreRefused()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    LoopbackServer server;
    QVERIFY(server.isListening());
    const QProcessEnvironment env = installEnvironment(tmp.path(), server);
    QProcessEnvironment refused = env;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/registry")));
    // Only the installer's environment refuses locks below the registry folder; the store is read
    // afterwards with the plain environment.
    testsupport::refuseLocksBelow(refused, tmp.path() + QStringLiteral("/registry"));
    const QuorelRun run = runQuorel(
        refused, { QStringLiteral("/S"), QStringLiteral("/d=") + tmp.path() + QStringLiteral("/inst") });
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(storedValue(env, platform::kProductKeyPath, QStringLiteral("VersionID")),
        QStringLiteral("REG_DWORD 152"));
    const QString store = tmp.path()
        + (::geteuid() == 0 ? QStringLiteral("/registry/system") : QStringLiteral("/registry/user"));
    const QString errors = QString::fromLocal8Bit(run.errors);
    // The warning names install.lock in the running uid's store folder and the system's text for
    // ENOLCK; it must appear exactly once in the installer's standard error.
    const QString warning = QStringLiteral("cannot lock %1/install.lock: %2")
                                .arg(store, QString::fromLocal8Bit(std::strerror(ENOLCK)));
    QVERIFY2(errors.count(warning) == 1, qPrintable(errors));
}

// Runs the tests with a QCoreApplication, without a GUI application and without a display.
QTEST_GUILESS_MAIN(TestInstaller)
#include "test_installer.moc"
