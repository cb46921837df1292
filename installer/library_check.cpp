/*
 * Finds the shared libraries an installed program cannot load and builds a failure message naming
 * the Debian packages that provide them. missingLibraries runs ldd and passes its standard output
 * to missingInLoaderTrace, which keeps the sonames marked not found. missingLibrariesMessage then
 * looks each one up in debianPackageFor's fixed table. A missing or hung ldd, or an unknown
 * library, gives an empty list or a bare name rather than an error.
 */
#include "installer/library_check.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace installer {

QStringList missingInLoaderTrace(const QByteArray &trace)
{
    // "\tlibfoo.so.1 => not found"
    QStringList missing;
    for (const QByteArray &line : trace.split('\n')) {
        const int arrow = line.indexOf("=>");
        // A line counts only when its text after "=>" trims to exactly "not found"; lines that
        // name a resolved path, and lines without an arrow, are skipped.
        if (arrow < 0 || line.mid(arrow + 2).trimmed() != "not found")
            continue;
        // The soname is the trimmed text before the arrow; a repeated name is kept once, at its
        // first position.
        const QString soname = QString::fromLocal8Bit(line.left(arrow).trimmed());
        if (!soname.isEmpty() && !missing.contains(soname))
            missing.append(soname);
    }
    return missing;
}

QStringList missingLibraries(const QString &program)
{
    QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    // ldd is looked up on PATH first, then at /usr/bin/ldd for a PATH that lacks it.
    if (ldd.isEmpty() && QFileInfo(QStringLiteral("/usr/bin/ldd")).isExecutable())
        ldd = QStringLiteral("/usr/bin/ldd");
    if (ldd.isEmpty()) {
        qWarning() << "ldd not found: the installed programs' libraries are not checked";
        return {};
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps ldd's text in English, which the exact "not found" match depends on.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(ldd, { program });
    // A hung ldd gets 60 seconds, is then killed and given 5 more to exit, and the check reports
    // nothing missing.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        qWarning() << "ldd did not answer for" << program;
        return {};
    }
    // The exit code is not read: output with no "=>" lines, as for a program that is no dynamic
    // executable, gives an empty list.
    return missingInLoaderTrace(p.readAllStandardOutput());
}

QString debianPackageFor(const QString &soname)
{
    // What the suite's programs load beyond the C and C++ runtime (Debian 12).
    static const QHash<QString, QString> packages {
        { QStringLiteral("libQt5Core.so.5"), QStringLiteral("libqt5core5a") },
        { QStringLiteral("libQt5Gui.so.5"), QStringLiteral("libqt5gui5") },
        { QStringLiteral("libQt5Widgets.so.5"), QStringLiteral("libqt5widgets5") },
        { QStringLiteral("libQt5Network.so.5"), QStringLiteral("libqt5network5") },
        { QStringLiteral("libQt5DBus.so.5"), QStringLiteral("libqt5dbus5") },
        { QStringLiteral("libQt5X11Extras.so.5"), QStringLiteral("libqt5x11extras5") },
        { QStringLiteral("libQt5Concurrent.so.5"), QStringLiteral("libqt5concurrent5") },
        { QStringLiteral("libX11.so.6"), QStringLiteral("libx11-6") },
        { QStringLiteral("libXext.so.6"), QStringLiteral("libxext6") },
        { QStringLiteral("libXtst.so.6"), QStringLiteral("libxtst6") },
        { QStringLiteral("libXi.so.6"), QStringLiteral("libxi6") },
        { QStringLiteral("libxcb.so.1"), QStringLiteral("libxcb1") },
        { QStringLiteral("libcurl.so.4"), QStringLiteral("libcurl4") },
        { QStringLiteral("libtesseract.so.5"), QStringLiteral("libtesseract5") },
        { QStringLiteral("liblept.so.5"), QStringLiteral("liblept5") },
        { QStringLiteral("libqrencode.so.4"), QStringLiteral("libqrencode4") },
        { QStringLiteral("libopencv_core.so.406"), QStringLiteral("libopencv-core406") },
        { QStringLiteral("libopencv_imgproc.so.406"), QStringLiteral("libopencv-imgproc406") },
        { QStringLiteral("libfftw3f.so.3"), QStringLiteral("libfftw3-single3") },
        { QStringLiteral("libfftw3.so.3"), QStringLiteral("libfftw3-double3") },
        { QStringLiteral("libGL.so.1"), QStringLiteral("libgl1") },
        { QStringLiteral("libOpenGL.so.0"), QStringLiteral("libopengl0") },
        { QStringLiteral("libstdc++.so.6"), QStringLiteral("libstdc++6") },
        { QStringLiteral("libgcc_s.so.1"), QStringLiteral("libgcc-s1") },
    };
    // An unknown soname gets QHash::value's default, an empty QString.
    return packages.value(soname);
}

QString missingLibrariesMessage(const QStringList &sonames)
{
    QStringList named;
    QStringList packages;
    for (const QString &soname : sonames) {
        const QString package = debianPackageFor(soname);
        // For {"libX11.so.6", "libfoo.so.1"} the names read "libX11.so.6 (libx11-6), libfoo.so.1",
        // and the install command lists only libx11-6, each package once.
        named << (package.isEmpty() ? soname : soname + QStringLiteral(" (") + package + QLatin1Char(')'));
        if (!package.isEmpty() && !packages.contains(package))
            packages << package;
    }
    QString message = QStringLiteral("缺少程序库: ") + named.join(QStringLiteral(", "));
    if (!packages.isEmpty())
        message += QStringLiteral("。请先安装: apt-get install ") + packages.join(QLatin1Char(' '));
    return message;
}

} // namespace installer
