/*
 * Writes a shell stub that records its arguments into a file beside it, and polls for that file to
 * collect them. The script writes a .part file and renames it, so a reader that sees the file sees
 * it whole.
 */
#include "vestrel_stub.h"

#include "helper_programs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace testsupport {

bool writeVestrelStub(const QString &folder, bool executable)
{
    static const QByteArray script
        = "#!/bin/sh\n"
          "out=\"$(dirname \"$0\")/vestrel-args\"\n"
          "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.part\" "
          "&& mv \"$out.part\" \"$out\"\n";
    QFile f(folder + QStringLiteral("/Vestrel"));
    if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
        return false;
    f.close();
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        mode |= QFileDevice::ExeOwner;
    return f.setPermissions(mode);
}

QStringList vestrelStubArguments(const QString &folder, int waitMs)
{
    const QString file = folder + QStringLiteral("/vestrel-args");
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms while processing events; after the wait, readReport gets the path whether
    // or not the file appeared.
    while (!QFile::exists(file) && t.elapsed() < waitMs)
        QTest::qWait(20);
    return readReport(file);
}

} // namespace testsupport
