// Identity, device code and system information.
#include "platform/identity.h"
#include "services/net/device_code.h"
#include "services/net/system_info.h"
#include "support/helper_programs.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Identity source that hands back the host name and machine id it was built with, so a test can
// compute the device code for chosen inputs rather than the real machine's.
class FixedIdentity : public platform::IdentitySource
{
public:
    FixedIdentity(QString host, QByteArray id)
        : m_host(std::move(host))
        , m_id(std::move(id))
    {
    }
    QString hostName() override { return m_host; }
    QByteArray machineId() override { return m_id; }

private:
    QString m_host;
    QByteArray m_id;
};

// Anchored at both ends: "S-1-5-21-" and then three dash-separated groups of one to ten decimal
// digits. The tests apply it to a code with its last four characters (the KWZT suffix) chopped
// off.
const QRegularExpression kSid(QStringLiteral("^S-1-5-21-\\d{1,10}-\\d{1,10}-\\d{1,10}$"));

// setIdentitySource returns the source it replaces. The old source is put back before returning,
// so every later test and child process helper sees the real identity again.
QString deviceCodeOf(const QString &host, const QByteArray &id)
{
    auto old = platform::setIdentitySource(std::make_unique<FixedIdentity>(host, id));
    const QString code = DeviceCode();
    platform::setIdentitySource(std::move(old));
    return code;
}

// Runs the registry_tool helper with the argument devicecode as a separate process and waits up to
// 20 s. It returns whatever standard output was buffered, trimmed, so a helper that has not
// finished in time gives a partial or empty string and the comparison fails.
QString deviceCodeInChild()
{
    QProcess p;
    p.start(testsupport::helperProgram(QStringLiteral("registry_tool")), { QStringLiteral("devicecode") });
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestDeviceCode : public QObject
{
    Q_OBJECT

private slots:
    // The code is the SID text followed by KWZT. The same id gives the same code under another
    // host name and in upper-case hex. Changing only the last hex digit gives a different code.
    void codeIsTheSidAndKwzt()
    {
        const QByteArray id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
        const QString code = deviceCodeOf("host", id);
        QVERIFY(code.endsWith(QLatin1String("KWZT")));
        QVERIFY2(kSid.match(code.chopped(4)).hasMatch(), qPrintable(code));
        // The host name does not change the machine's SID; the id (in either case) decides.
        QCOMPARE(deviceCodeOf("other-host", id), code);
        QCOMPARE(deviceCodeOf("host", id.toUpper()), code);
        // Only the final hex digit differs from id, yet the code must change.
        QVERIFY(deviceCodeOf("host", "3d1219c7c4c5404aaa1f6d2a48adfda5") != code);
        // The machine id itself is not shown in the code.
        QVERIFY(!code.contains(QString::number(0x3d1219c7u)));
    }

    // Identities that cannot yield a SID: an empty host name, an empty id, an id of only eight hex
    // characters, and a full-length id with two non-hex characters.
    void identityMissing_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("no host name") << "" << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4");
        QTest::newRow("no machine id") << "host" << QByteArray();
        QTest::newRow("short machine id") << "host" << QByteArray("3d1219c7");
        QTest::newRow("not hexadecimal") << "host" << QByteArray("zz1219c7c4c5404aaa1f6d2a48adfda4");
    }

    void identityMissing()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, id);
        // With no usable identity, the device code falls back to the bare suffix.
        QCOMPARE(deviceCodeOf(host, id), QStringLiteral("KWZT"));
        // Seeded with text so that the check below proves machineSidString clears the output
        // rather than leaving it untouched.
        QString sid = QStringLiteral("left over");
        auto old = platform::setIdentitySource(std::make_unique<FixedIdentity>(host, id));
        // Even for a missing identity, machineSidString reports true and yields an empty SID. It
        // is the empty SID that makes DeviceCode give only the suffix.
        QVERIFY(MyDefine::machineSidString(sid));
        platform::setIdentitySource(std::move(old));
        QCOMPARE(sid, QString());
    }

    // The real machine: the same code in this process and in two other runs.
    void stableAcrossRuns()
    {
        const QString here = DeviceCode();
        QCOMPARE(deviceCodeInChild(), here);
        QCOMPARE(deviceCodeInChild(), here);
        // The real machine may have no SID. Then only stability across processes is checked, not
        // the SID format.
        if (!platform::machineSidString().isEmpty())
            QVERIFY(kSid.match(here.chopped(4)).hasMatch());
    }

    // Only the last blank-separated word is replaced, and only when it matches an edition word
    // exactly (case-sensitive). "Pro Education" keeps "Pro". A text with no blank is its own last
    // word. Unknown words and the empty text pass through unchanged.
    void editionName_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Pro") << "Windows 10 Pro"
                             << "Windows 10 专业版";
        QTest::newRow("Professional") << "Windows 7 Professional"
                                      << "Windows 7 专业版";
        QTest::newRow("Enterprise") << "Windows 11 Enterprise"
                                    << "Windows 11 企业版";
        QTest::newRow("only the last word") << "Windows 10 Pro Education"
                                            << "Windows 10 Pro 教育版";
        QTest::newRow("no blank") << "Home"
                                  << "家庭版";
        QTest::newRow("other last word") << "Windows 10 Pro for Workstations"
                                         << "Windows 10 Pro for Workstations";
        QTest::newRow("case matters") << "Windows 10 pro"
                                      << "Windows 10 pro";
        QTest::newRow("empty") << ""
                               << "";
    }

    void editionName()
    {
        QFETCH(QString, product);
        QFETCH(QString, expected);
        QCOMPARE(MyDefine::windowsEditionName(product), expected);
    }

    // From the rows, the result is NAME, then a blank and VERSION_ID if present, then a blank and
    // VERSION_CODENAME (empty if absent). "Arch Linux" has no version and no code name, so it
    // becomes "Arch Linux ". Empty input gives " ". PRETTY_NAME and VERSION are ignored, comment
    // lines are skipped, quotes are removed, backslash escapes are undone, and the name's last
    // word gets the edition mapping.
    void systemInfoFromOsRelease_data()
    {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("expected");
        QTest::newRow("debian") << QByteArray(
            "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
            "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\n")
                                << "Debian GNU/Linux 12 bookworm";
        QTest::newRow("no release name") << QByteArray("NAME='Arch Linux'\n# comment\n") << "Arch Linux ";
        QTest::newRow("escapes") << QByteArray("NAME=\"A \\\"B\\\"\"\nVERSION_ID=1\n") << "A \"B\" 1 ";
        QTest::newRow("edition word")
            << QByteArray("NAME=\"Fancy OS Pro\"\nVERSION_CODENAME=x\n") << "Fancy OS 专业版 x";
        QTest::newRow("nothing") << QByteArray() << " ";
    }

    void systemInfoFromOsRelease()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, expected);
        QCOMPARE(MyDefine::systemInfoFromOsRelease(osRelease), expected);
    }

    // On the real machine only the shape is checked. The joining blank is always there, so this
    // rules out only results of a single character.
    void systemInfoOfThisMachine()
    {
        const QString info = MyDefine::systemInfo();
        QVERIFY(info.contains(QLatin1Char(' ')));
        QVERIFY(info.size() > 1);
    }

    // The x86 row takes the first "model name" and ignores later processors; the double blank
    // inside it collapses to one. The ARM row has no model name and falls back to "Hardware". With
    // neither field, the result is empty.
    void processorName_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("x86") << QByteArray(
            "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM)  "
            "i7-8700 CPU @ 3.20GHz\nflags\t\t: fpu\n\nprocessor\t: 1\nmodel name\t: other\n")
                             << "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
        QTest::newRow("arm") << QByteArray("processor\t: 0\nBogoMIPS\t: 48.00\n\nHardware\t: BCM2835\n")
                             << "BCM2835";
        QTest::newRow("none") << QByteArray("processor\t: 0\n") << "";
    }

    void processorName()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, expected);
        QCOMPARE(MyDefine::processorNameFromCpuinfo(cpuinfo), expected);
    }
};

QTEST_GUILESS_MAIN(TestDeviceCode)
#include "test_device_code.moc"
