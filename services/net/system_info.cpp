/*
 * Reads the OS release and the processor name from Linux system files and turns them into display
 * text. systemInfo tries /etc/os-release, then /usr/lib/os-release, parses KEY=value lines with
 * shell-style unquoting, and joins the name, version and codename. processorName scans
 * /proc/cpuinfo for the first non-empty value among several keys tried in priority order.
 */
#include "services/net/system_info.h"

#include <QFile>
#include <QHash>
#include <QList>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // At most 1 MiB is read; a longer file is cut at that point.
    return f.read(1 << 20);
}

// Values of os-release may be quoted and use backslash escapes, as in a shell.
QString unquote(const QByteArray &raw)
{
    const QByteArray v = raw.trimmed();
    // Only a value wrapped in a matching pair of quotes is unquoted; a lone quote or mismatched
    // quotes are kept as read.
    if (v.size() < 2 || (v[0] != '"' && v[0] != '\'') || v.back() != v[0])
        return QString::fromUtf8(v);
    QByteArray out;
    for (int i = 1; i < v.size() - 1; ++i) {
        // Inside double quotes a backslash is dropped and the next byte is kept, so "a\"b" gives
        // a"b; a backslash just before the closing quote stays, and single quotes keep every
        // backslash.
        if (v[0] == '"' && v[i] == '\\' && i + 1 < v.size() - 1)
            ++i;
        out += v[i];
    }
    return QString::fromUtf8(out);
}

QHash<QByteArray, QString> parseOsRelease(const QByteArray &text)
{
    QHash<QByteArray, QString> fields;
    for (const QByteArray &line : text.split('\n')) {
        const int eq = line.indexOf('=');
        // Lines with no key before '=' and comment lines are skipped; a later duplicate key
        // replaces the earlier one.
        if (eq <= 0 || line.trimmed().startsWith('#'))
            continue;
        fields.insert(line.left(eq).trimmed(), unquote(line.mid(eq + 1)));
    }
    return fields;
}

} // namespace

QString MyDefine::windowsEditionName(const QString &productName)
{
    static const QList<QPair<QString, QString>> editions {
        { QStringLiteral("Professional"), QStringLiteral("专业版") },
        { QStringLiteral("Pro"), QStringLiteral("专业版") },
        { QStringLiteral("Home"), QStringLiteral("家庭版") },
        { QStringLiteral("Enterprise"), QStringLiteral("企业版") },
        { QStringLiteral("Education"), QStringLiteral("教育版") },
    };
    // With no blank, blank is -1, so lastWord is the whole name and the kept prefix is empty; a
    // bare "Pro" becomes the edition name alone.
    const int blank = productName.lastIndexOf(QLatin1Char(' '));
    const QString lastWord = productName.mid(blank + 1);
    for (const auto &edition : editions) {
        // The match is exact and case-sensitive on the last word only, so "Ubuntu 22.04" keeps its
        // name.
        if (edition.first == lastWord)
            return productName.left(blank + 1) + edition.second;
    }
    return productName;
}

QString MyDefine::systemInfoFromOsRelease(const QByteArray &osRelease)
{
    const auto fields = parseOsRelease(osRelease);
    QString product = fields.value("NAME");
    const QString version = fields.value("VERSION_ID");
    if (!version.isEmpty())
        product = product.isEmpty() ? version : product + QLatin1Char(' ') + version;
    // The codename is appended after a blank even when empty: NAME=Debian, VERSION_ID=12 and no
    // codename give "Debian 12 ".
    return windowsEditionName(product) + QLatin1Char(' ') + fields.value("VERSION_CODENAME");
}

QString MyDefine::systemInfo()
{
    QByteArray text = readSmallFile(QStringLiteral("/etc/os-release"));
    // An unreadable or empty first file falls back to the second; when both are missing, the
    // result is a single blank.
    if (text.isEmpty())
        text = readSmallFile(QStringLiteral("/usr/lib/os-release"));
    return systemInfoFromOsRelease(text);
}

QString MyDefine::processorNameFromCpuinfo(const QByteArray &cpuinfo)
{
    // x86 names it "model name"; some ARM kernels give only "Processor" or "Hardware".
    for (const char *key : { "model name", "Processor", "Hardware", "cpu model" }) {
        // Each key is tried over the whole text before the next, so a "model name" line anywhere
        // wins over an earlier "Processor" line.
        for (const QByteArray &line : cpuinfo.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed() == key) {
                const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
                // An empty value is passed over and the search goes on; a found value has its runs
                // of whitespace collapsed.
                if (!value.isEmpty())
                    return value.simplified();
            }
        }
    }
    return QString();
}

QString MyDefine::processorName()
{
    return processorNameFromCpuinfo(readSmallFile(QStringLiteral("/proc/cpuinfo")));
}
