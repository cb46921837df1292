// The installed-program list: uninstall keys of the registry store read through the Win32-shaped
// calls, the desktop's application entries, and the exe-path rule for registry strings.
#include "platform/registry_settings.h"
#include "services/net/installed_programs.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using platform::RegistrySettings;
using platform::RegScope;
using platform::RegType;
using platform::RegView;

Q_DECLARE_METATYPE(InstalledProgram)

namespace {

const QString kNative
    = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kWow = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

using Values = QList<QPair<QString, QVariant>>;

void addKey(const QString &uninstallKey, const QString &subkey, const Values &values,
    RegScope scope = RegScope::System)
{
    RegistrySettings key(uninstallKey + QLatin1Char('\\') + subkey, RegView::Native, scope);
    for (const auto &v : values)
        key.setValue(v.first, v.second);
    QVERIFY(key.sync());
}

QStringList describe(const QList<InstalledProgram> &list)
{
    QStringList out;
    for (const InstalledProgram &p : list)
        out << QStringList { p.displayName, p.programPath, p.uninstallPath, p.displayVersion }.join(
            QLatin1Char('|'));
    return out;
}

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

class TestInstalledPrograms : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_bin;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_root.filePath("registry")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath("sys1") + ":" + m_root.filePath("sys2")));
        m_bin = m_root.filePath("bin");
        qputenv("PATH", QFile::encodeName(m_bin) + ":" + qgetenv("PATH"));
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    }

    void init() { QDir(m_root.filePath("registry")).removeRecursively(); }

    void extractExePath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "C:\\Program Files\\App\\app.exe"
                               << "C:\\Program Files\\App\\app.exe";
        QTest::newRow("quotes and icon index") << "\"C:\\Program Files\\App\\app.exe\",0"
                                               << "C:\\Program Files\\App\\app.exe";
        QTest::newRow("uninstall command line") << "\"C:\\App\\unins000.exe\" /SILENT"
                                                << "C:\\App\\unins000.exe";
        QTest::newRow("leading blanks, quotes and digits") << "  \"12C:\\a.exe"
                                                           << "C:\\a.exe";
        QTest::newRow("environment reference") << "%ProgramFiles%\\App\\app.exe"
                                               << "ProgramFiles%\\App\\app.exe";
        QTest::newRow("underscore passes") << "_tools\\run.exe"
                                           << "_tools\\run.exe";
        QTest::newRow("backslash passes") << "\\\\server\\share\\x.exe"
                                          << "\\\\server\\share\\x.exe";
        QTest::newRow("non-ASCII first dropped") << "中C:\\a.exe"
                                                 << "C:\\a.exe";
        QTest::newRow("non-ASCII drive letter kept") << "中:\\a.exe"
                                                     << "中:\\a.exe";
        QTest::newRow("capital extension") << "C:\\App\\APP.EXE"
                                           << "";
        QTest::newRow("first .exe ends it") << "C:\\a.exe.backup.exe"
                                            << "C:\\a.exe";
        QTest::newRow("inside a file name") << "C:\\setup.exerciser\\x"
                                            << "C:\\setup.exe";
        QTest::newRow("second dot breaks the match") << "C:\\app..exe"
                                                     << "";
        QTest::newRow("no exe") << "C:\\App\\app.dll,0"
                                << "";
        QTest::newRow("one character") << "a"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only characters below A") << "\"  123"
                                                 << "";
        QTest::newRow("Linux path loses its slash") << "/opt/App/app.exe"
                                                    << "opt/App/app.exe";
    }

    void extractExePath()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MyDefine::extractExePath(text), expected);
    }

    void noUninstallKeyGivesNothing()
    {
        QCOMPARE(MyDefine::listUninstallKeyPrograms(true).size(), 0);
        QCOMPARE(MyDefine::listUninstallKeyPrograms(false).size(), 0);
    }

    // One fixture per rule of the list; the subkeys enumerate in name order.
    void uninstallKeys()
    {
        // 99 bytes and the zero fill the 100-byte buffer; one more byte does not fit.
        const QString fits = "C:\\" + QString(92, QLatin1Char('d')) + ".exe";
        const QString tooLong = "C:\\" + QString(93, QLatin1Char('d')) + ".exe";
        addKey(kNative, "A_Quoted",
            { { "DisplayIcon", "\"C:\\Program Files\\Quoted\\q.exe\",0" }, { "DisplayName", "Quoted" },
                { "DisplayVersion", "1.0" },
                { "UninstallString", "\"C:\\Program Files\\Quoted\\unins000.exe\" /S" } });
        addKey(kNative, "B_NoIcon", { { "DisplayName", "No icon" } });
        addKey(kNative, "C_IconFits", { { "DisplayIcon", fits }, { "DisplayName", "Fits" } });
        addKey(kNative, "C_IconTooLong", { { "DisplayIcon", tooLong }, { "DisplayName", "Too long" } });
        addKey(kNative, "D_SameName", { { "DisplayIcon", "C:\\Other\\o.exe" }, { "DisplayName", "Quoted" } });
        addKey(kNative, "E_IconIsUninstaller",
            { { "DisplayIcon", "C:\\X\\uninst.exe" }, { "DisplayName", "Icon" },
                { "UninstallString", "C:\\X\\uninst.exe" } });
        addKey(kNative, "F_Capitals", { { "DisplayIcon", "C:\\Y\\Y.EXE" }, { "DisplayName", "Caps" } });
        addKey(kNative, "G_" + QString(300, QLatin1Char('x')),
            { { "DisplayIcon", "C:\\long\\name.exe" }, { "DisplayName", "Long" } });
        addKey(kNative, "H_Nameless1", { { "DisplayIcon", "C:\\n1.exe" } });
        addKey(kNative, "I_Nameless2", { { "DisplayIcon", "C:\\n2.exe" } });
        addKey(kNative, "J_LongVersion",
            { { "DisplayIcon", "D:\\v.exe" }, { "DisplayName", "Version too long" },
                { "DisplayVersion", QString(150, '9') } });
        addKey(kNative, "K_NumberVersion",
            { { "DisplayIcon", "D:\\k.exe" }, { "DisplayName", "Number" }, { "DisplayVersion", 0x31 } });
        addKey(kNative, "L_Last", { { "DisplayIcon", "D:\\Tools\\last.exe" }, { "DisplayName", "Last" } });
        addKey(
            kWow, "Plenvo", { { "DisplayIcon", "C:\\Plenvo\\Plenvo.exe" }, { "DisplayName", "Wow only" } });

        const QStringList expected {
            "Quoted|C:\\Program Files\\Quoted\\q.exe|C:\\Program Files\\Quoted\\unins000.exe|1.0",
            "Fits|" + fits + "||",
            "|C:\\n1.exe||",
            "Version too long|D:\\v.exe||",
            "Number|D:\\k.exe||1",
            "Last|D:\\Tools\\last.exe||",
        };
        QCOMPARE(describe(MyDefine::listUninstallKeyPrograms(true)), expected);
        QCOMPARE(describe(MyDefine::listUninstallKeyPrograms(false)),
            QStringList { "Wow only|C:\\Plenvo\\Plenvo.exe||" });
    }

    // Programs here have no ".exe": an executable file's path names the program, an icon or a
    // missing file does not, and the uninstaller still does not count as the program.
    void programsWithoutExe()
    {
        const QString tool = m_root.filePath("apps/Tool Dir/tool");
        const QString uninstaller = m_root.filePath("apps/Tool Dir/Uninstall");
        const QString icon = m_root.filePath("apps/Tool Dir/tool.png");
        writeFile(tool, "#!/bin/sh\n", true);
        writeFile(uninstaller, "#!/bin/sh\n", true);
        writeFile(icon, "png");
        addKey(kNative, "A_Bare", { { "DisplayIcon", tool }, { "DisplayName", "Bare" },
            { "UninstallString", uninstaller }, { "DisplayVersion", "2" } });
        addKey(kNative, "B_QuotedIndex", { { "DisplayIcon", "\"" + tool + "\",0" }, { "DisplayName", "Quoted" } });
        addKey(kNative, "C_Index", { { "DisplayIcon", tool + ",1" }, { "DisplayName", "Index" } });
        addKey(kNative, "D_Icon", { { "DisplayIcon", icon }, { "DisplayName", "Icon" } });
        addKey(kNative, "E_Missing", { { "DisplayIcon", tool + "2" }, { "DisplayName", "Missing" } });
        addKey(kNative, "F_Relative", { { "DisplayIcon", "tool" }, { "DisplayName", "Relative" } });
        addKey(kNative, "G_IconIsUninstaller",
            { { "DisplayIcon", uninstaller }, { "DisplayName", "Uninstaller" }, { "UninstallString", uninstaller } });
        QCOMPARE(describe(MyDefine::listUninstallKeyPrograms(true)),
            (QStringList { "Bare|" + tool + "|" + uninstaller + "|2", "Quoted|" + tool + "||",
                "Index|" + tool + "||" }));
    }

    // The same name in both views appears once per view: callers join without removing it.
    void sameNameInBothViews()
    {
        addKey(kNative, "App", { { "DisplayIcon", "C:\\a64.exe" }, { "DisplayName", "App" } });
        addKey(kWow, "App", { { "DisplayIcon", "C:\\a32.exe" }, { "DisplayName", "App" } }, RegScope::User);
        QCOMPARE(describe(MyDefine::listUninstallKeyPrograms(false)), QStringList { "App|C:\\a32.exe||" });
        QCOMPARE(describe(MyDefine::listUninstallKeyPrograms(true)), QStringList { "App|C:\\a64.exe||" });
    }

    void desktopEntries()
    {
        const QString tool = m_bin + "/fixture-tool";
        const QString spaced = m_root.filePath("with space/run me");
        writeFile(tool, "#!/bin/sh\n", true);
        writeFile(spaced, "#!/bin/sh\n", true);
        writeFile(m_bin + "/not-executable", "#!/bin/sh\n");
        const QString sys1 = m_root.filePath("sys1/applications/"),
                      sys2 = m_root.filePath("sys2/applications/");
        const QString home = m_root.filePath("home/applications/");
        writeFile(sys1 + "editor.desktop",
            "# comment\n[Desktop "
            "Entry]\nType=Application\nName=Editor\nName[zh_CN]=编辑器\nExec=fixture-tool %F\n"
            "X-AppImage-Version=2.1\n[Desktop Action new]\nName=Other\nExec=other\n");
        writeFile(sys1 + "quoted.desktop",
            "[Desktop Entry]\nType=Application\nName=Quoted\\sPath\nExec=\"" + spaced.toUtf8()
                + "\" --flag\n");
        writeFile(sys1 + "language.desktop",
            "[Desktop Entry]\nType=Application\nName=Lang\nName[zh]=语言\nExec=env A=1 fixture-tool\n");
        writeFile(sys1 + "hidden.desktop",
            "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nExec=fixture-tool\n");
        writeFile(
            sys1 + "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.invalid\n");
        writeFile(sys1 + "missing.desktop",
            "[Desktop Entry]\nType=Application\nName=Missing\nExec=no-such-program-here\n");
        writeFile(
            sys1 + "noexec.desktop", "[Desktop Entry]\nType=Application\nName=NoExec\nExec=not-executable\n");
        writeFile(sys1 + "relative.desktop",
            "[Desktop Entry]\nType=Application\nName=Relative\nExec=bin/fixture-tool\n");
        writeFile(sys1 + "vendor/nested.desktop",
            "[Desktop Entry]\nType=Application\nName=Nested\nExec=" + tool.toUtf8() + "\n");
        writeFile(
            sys2 + "editor.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\nExec=fixture-tool\n");
        writeFile(
            sys2 + "second.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=fixture-tool\n");
        writeFile(home + "mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=fixture-tool\n");

        QCOMPARE(describe(MyDefine::listInstalledPrograms(true)),
            (QStringList { "编辑器|" + tool + "||2.1", "语言|" + tool + "||", "Quoted Path|" + spaced + "||",
                "Nested|" + tool + "||", "Editor|" + tool + "||" }));
        QCOMPARE(describe(MyDefine::listInstalledPrograms(false)), QStringList { "Mine|" + tool + "||" });

        // Store records come first and hold their names against the desktop's.
        addKey(kNative, "Editor", { { "DisplayIcon", "C:\\e.exe" }, { "DisplayName", "编辑器" } });
        const QStringList joined = describe(MyDefine::listInstalledPrograms(true));
        QCOMPARE(joined.value(0), QStringLiteral("编辑器|C:\\e.exe||"));
        QCOMPARE(joined.filter("编辑器").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestInstalledPrograms)
#include "test_installed_programs.moc"
