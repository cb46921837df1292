/*
 * Gathers the programs installed on the machine from two sources and joins them into one list of
 * InstalledProgram. The registry half walks the subkeys of an Uninstall key through
 * platform/registry_api.h, reads their display strings into the fixed buffers below and reduces
 * icon and uninstall strings to executable paths with programPathOf. The desktop half walks
 * .desktop files in application folders, keeps their [Desktop Entry] group and resolves its Exec
 * line to an executable. Display names are the join key: at each step a program whose name is
 * already in the list is dropped, so registry entries win over desktop ones.
 */
#include "services/net/installed_programs.h"

#include "platform/registry_api.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

// Debug output of this file; with QtInfoMsg as the default level its qCDebug lines stay silent
// until logging rules enable the category.
Q_LOGGING_CATEGORY(lcInstalledPrograms, "plenvo.services.programs", QtInfoMsg)

namespace {

// Bound of one registry value read by queryText; a longer value makes the read fail and is treated
// as absent.
constexpr quint32 kValueBufferBytes = 100;
// Characters of one subkey name; a longer name is skipped by the enumeration below.
constexpr quint32 kNameBufferChars = 255;

// Reads a value into the fixed 100-byte buffer; empty when absent or too long. The text ends
// at the first zero byte, and never past what the call wrote.
bool queryText(platform::RegKey key, const char *name, QString *out)
{
    char buffer[kValueBufferBytes];
    quint32 size = kValueBufferBytes;
    if (platform::regQueryValueEx(key, name, nullptr, reinterpret_cast<quint8 *>(buffer), &size)
        != platform::kErrorSuccess)
        return false;
    const int length = int(qstrnlen(buffer, qMin(size, kValueBufferBytes)));
    *out = QString::fromLocal8Bit(buffer, length);
    return true;
}

// Exact, case-sensitive comparison over the whole list, so collecting n programs costs on the
// order of n squared comparisons; an empty name matches an earlier empty one.
bool knownName(const QList<InstalledProgram> &list, const QString &name)
{
    for (const InstalledProgram &p : list) {
        if (p.displayName == name)
            return true;
    }
    return false;
}

// Splits an Exec line into its arguments as the desktop entry format quotes them.
QStringList execArguments(const QString &exec)
{
    QStringList args;
    QString current;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character as it is, so it can keep a quote;
            // a backslash that ends the line stays. Outside quotes backslashes are plain
            // characters. Example: app "a b" c gives app, a b and c.
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                current += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            // Setting any here makes an empty pair of quotes yield an empty argument, and a quote
            // inside a word joins it: x"y z" gives the one argument xy z.
            quoted = any = true;
        } else if (c.isSpace()) {
            if (any)
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no space after it, so it is added here.
    if (any)
        args << current;
    return args;
}

// The executable an Exec line starts: an absolute path as it is, a bare name through PATH.
QString resolveExec(const QString &exec)
{
    const QStringList args = execArguments(exec);
    if (args.isEmpty())
        return QString();
    QString program = args.first();
    // "env VAR=x program ..." starts program.
    if (program == QLatin1String("env") || program.endsWith(QLatin1String("/env"))) {
        // Assignments and options are passed over: env FOO=1 -i app --x starts app; with no such
        // argument the program stays env itself.
        for (int i = 1; i < args.size(); ++i) {
            if (!args[i].contains(QLatin1Char('=')) && !args[i].startsWith(QLatin1Char('-'))) {
                program = args[i];
                break;
            }
        }
    }
    if (program.startsWith(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    // A relative path such as bin/app has no folder to be resolved against and names nothing.
    if (program.contains(QLatin1Char('/')))
        return QString();
    // Empty when PATH holds no executable of that name.
    return QStandardPaths::findExecutable(program);
}

struct DesktopEntry
{
    // The first value of a key wins; keys keep their locale suffix, as in Name[de].
    QHash<QString, QString> fields; // of the [Desktop Entry] group
};

// The [Desktop Entry] group, read as UTF-8 with the format's escapes kept for Exec.
DesktopEntry readDesktopEntry(const QString &file)
{
    DesktopEntry entry;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inGroup = false;
    while (!f.atEnd()) {
        // A line longer than 64 KiB is read in pieces, each taken as a line of its own.
        const QString line = QString::fromUtf8(f.readLine(64 * 1024)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first [Desktop Entry] group is read: the group after it ends the reading,
            // while groups before it are passed over.
            if (inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // eq > 0 drops lines without '=' and lines that start with it; lines before any group
        // header never count because inGroup is still false.
        if (inGroup && eq > 0) {
            const QString key = line.left(eq).trimmed();
            if (!entry.fields.contains(key))
                entry.fields.insert(key, line.mid(eq + 1).trimmed());
        }
    }
    return entry;
}

// Backslash escapes of string values (\s \n \t \r \\).
QString unescape(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        // A lone backslash at the end stays; an unknown escape keeps just the escaped character,
        // so a backslash before ';' leaves ';' and two backslashes leave one.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar n = value[++i];
        out += n == QLatin1Char('s') ? QChar(' ')
            : n == QLatin1Char('n')  ? QChar('\n')
            : n == QLatin1Char('t')  ? QChar('\t')
            : n == QLatin1Char('r')  ? QChar('\r')
                                     : n;
    }
    return out;
}

// Name in the user's language: Name[ll_CC], then Name[ll], then Name.
QString localisedName(const DesktopEntry &entry)
{
    const QString locale = QLocale().name(); // "zh_CN"
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    // For locale zh_CN the keys tried are Name[zh_CN], Name[zh] and Name; an empty value counts as
    // absent and the next key is tried.
    for (const QString &key : { QStringLiteral("Name[%1]").arg(locale),
             QStringLiteral("Name[%1]").arg(language), QStringLiteral("Name") }) {
        const QString v = entry.fields.value(key);
        if (!v.isEmpty())
            return unescape(v);
    }
    return QString();
}

bool isTrue(const QString &v)
{
    // Only the exact text true; True or 1 count as false.
    return v == QLatin1String("true");
}

QStringList systemApplicationFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Drops the user's own folder so only system-wide folders stay, in the order the standard
    // paths give them.
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    return folders;
}

} // namespace

// Leading characters are dropped until one in the range 'A' to 'z', or one above 'z' followed by
// ':', starts the path; then characters are copied until the copy ends in a case-sensitive .exe.
// Example: "C:\App\app.exe",0 loses its leading quote, starts at C and returns C:\App\app.exe.
// Text shorter than two characters, or without .exe, gives empty text.
QString MyDefine::extractExePath(const QString &text)
{
    QString s = text;
    QString result;
    QString tail;
    int i = 0;
    bool firstAccepted = false;
    while (i < s.size() && s.size() >= 2) {
        if (!firstAccepted) {
            const QChar first = s[0];
            if (first < QLatin1Char('A') || (first > QLatin1Char('z') && s[1] != QLatin1Char(':'))) {
                s.remove(0, 1);
                continue;
            }
            firstAccepted = true;
        }
        result += s[i];
        tail += s[i];
        if (tail == QLatin1String(".exe"))
            return result;
        // tail holds the part of .exe matched so far; any character that does not extend it resets
        // it.
        if (tail != QLatin1String(".") && tail != QLatin1String(".e") && tail != QLatin1String(".ex"))
            tail.clear();
        ++i;
    }
    return QString();
}

QString MyDefine::programPathOf(const QString &text)
{
    const QString exe = extractExePath(text);
    if (!exe.isEmpty())
        return exe;
    // Without .exe: quoted text is cut at its closing quote, else an icon index after the last
    // comma is cut, as /opt/app/bin/app,0 gives /opt/app/bin/app.
    QString path = text.trimmed();
    if (path.startsWith(QLatin1Char('"'))) {
        const int end = path.indexOf(QLatin1Char('"'), 1);
        // An unclosed quote names nothing.
        if (end < 0)
            return QString();
        path = path.mid(1, end - 1);
    } else {
        // An icon index after the path: "<path>,0".
        const int comma = path.lastIndexOf(QLatin1Char(','));
        bool index = false;
        // A comma followed by anything but a number, as in /opt/a,b/app, stays part of the path.
        if (comma > 0)
            path.mid(comma + 1).toInt(&index);
        if (index)
            path.truncate(comma);
    }
    const QFileInfo info(path);
    // Only an absolute path of an existing executable file is returned.
    if (!QDir::isAbsolutePath(path) || !info.isFile() || !info.isExecutable())
        return QString();
    return path;
}

QList<InstalledProgram> MyDefine::listUninstallKeyPrograms(bool nativeView)
{
    QList<InstalledProgram> list;
    platform::RegKey uninstall = 0;
    const char *path = nativeView ? "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                                  : "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // nativeView reads the native key with the 64-bit view flag; otherwise the Wow6432Node key is
    // read without that flag.
    const quint32 access = nativeView ? platform::kKeyRead | platform::kKeyWow64_64Key : platform::kKeyRead;
    if (platform::regOpenKeyEx(platform::kHkeyLocalMachine, path, 0, access, &uninstall)
        != platform::kErrorSuccess) {
        qCDebug(lcInstalledPrograms) << "Error opening registry key.";
        return list;
    }
    for (quint32 index = 0;; ++index) {
        char name[kNameBufferChars];
        quint32 nameChars = kNameBufferChars;
        const long r = platform::regEnumKeyEx(uninstall, index, name, &nameChars);
        // A name too long for the buffer is passed over; any other error ends the list.
        if (r == platform::kErrorMoreData)
            continue;
        if (r != platform::kErrorSuccess)
            break;
        platform::RegKey sub = 0;
        if (platform::regOpenKeyEx(uninstall, name, 0, platform::kKeyRead, &sub) != platform::kErrorSuccess)
            continue;
        InstalledProgram p;
        QString icon;
        // Subkeys without DisplayIcon are passed over entirely; the subkey is still closed below.
        if (queryText(sub, "DisplayIcon", &icon)) {
            p.programPath = programPathOf(icon);
            QString uninstallString;
            // A missing value leaves its field empty, since queryText writes only on success.
            queryText(sub, "DisplayName", &p.displayName);
            queryText(sub, "DisplayVersion", &p.displayVersion);
            if (queryText(sub, "UninstallString", &uninstallString))
                p.uninstallPath = programPathOf(uninstallString);
            // Kept only when the icon names a program, the name is new and the program is not the
            // uninstaller itself; a missing DisplayName leaves the name empty, so only the first
            // nameless entry is kept.
            if (!p.programPath.isEmpty() && !knownName(list, p.displayName)
                && p.programPath != p.uninstallPath)
                list.append(p);
        }
        platform::regCloseKey(sub);
    }
    platform::regCloseKey(uninstall);
    return list;
}

QList<InstalledProgram> MyDefine::listDesktopPrograms(const QStringList &applicationFolders)
{
    QList<InstalledProgram> list;
    QSet<QString> seenIds;
    for (const QString &folder : applicationFolders) {
        const QString root = QDir(folder).absolutePath();
        QStringList files;
        QDirIterator it(root, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // Sorting makes the file order, and so which of two same-named entries wins, independent
        // of the directory listing order.
        files.sort();
        for (const QString &file : files) {
            // The file id (path below the folder, "/" as "-") lets a user's entry hide a
            // system one of the same id.
            const QString id = file.mid(root.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            // The id is marked before the entry is checked, so even a Hidden or NoDisplay entry in
            // an earlier folder hides later ones of that id. Example: kde/foo.desktop below the
            // folder has the id kde-foo.desktop.
            seenIds.insert(id);
            const DesktopEntry entry = readDesktopEntry(file);
            if (entry.fields.value(QStringLiteral("Type")) != QLatin1String("Application")
                || isTrue(entry.fields.value(QStringLiteral("Hidden")))
                || isTrue(entry.fields.value(QStringLiteral("NoDisplay"))))
                continue;
            InstalledProgram p;
            p.displayName = localisedName(entry);
            p.programPath = resolveExec(entry.fields.value(QStringLiteral("Exec")));
            // "Version" is the version of the file format, not of the program.
            p.displayVersion = unescape(entry.fields.value(QStringLiteral("X-AppImage-Version")));
            // Entries without a name, without a resolvable executable, or whose name an earlier
            // entry took are dropped.
            if (p.displayName.isEmpty() || p.programPath.isEmpty() || knownName(list, p.displayName))
                continue;
            list.append(p);
        }
    }
    return list;
}

QList<InstalledProgram> MyDefine::listInstalledPrograms(bool nativeView)
{
    // Registry entries come first, so a desktop entry with the same display name is dropped below.
    QList<InstalledProgram> list = listUninstallKeyPrograms(nativeView);
    // nativeView takes the system-wide folders, else only the user's writable folder, so two calls
    // cover both.
    const QStringList folders = nativeView
        ? systemApplicationFolders()
        : QStringList { QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) };
    for (const InstalledProgram &p : listDesktopPrograms(folders)) {
        if (!knownName(list, p.displayName))
            list.append(p);
    }
    return list;
}
