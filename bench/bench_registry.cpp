// The registry store and the installed-program list, on a store with 300 uninstall keys (a
// well-filled Windows machine has about that many), in a temporary folder. Prints medians:
// one value read through a fresh key object, one value written (lock, merge, atomic replace),
// a read after another program changed the file (the hive parsed again), and the joined
// installed-program list (both views, store keys and this machine's .desktop entries), which
// the promoted-software tiles ask for every second.
// Run: build/bin/bench_registry [runs]
#include "platform/registry_settings.h"
#include "services/net/installed_programs.h"
#include "support/bench_timing.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using testsupport::medianMs;

void fill(int keys)
{
    const QString root
        = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    for (int view = 0; view < 2; ++view) {
        for (int i = 0; i < keys / 2; ++i) {
            platform::RegistrySettings key(root + QStringLiteral("{%1-program-%2}").arg(view).arg(i),
                view ? platform::RegView::Native : platform::RegView::Wow32);
            key.setValue("DisplayName", QStringLiteral("Program %1 of view %2").arg(i).arg(view));
            key.setValue("DisplayIcon", QStringLiteral("\"C:\\Program Files\\P%1\\p.exe\",0").arg(i));
            key.setValue(
                "UninstallString", QStringLiteral("\"C:\\Program Files\\P%1\\unins000.exe\" /S").arg(i));
            key.setValue("DisplayVersion", QStringLiteral("1.%1").arg(i));
            key.setValue("Publisher", QStringLiteral("Maker %1").arg(i));
            key.setValue("EstimatedSize", i * 1024);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 25;
    QTemporaryDir dir;
    qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(dir.path()));
    fill(300);
    {
        platform::RegistrySettings product(platform::kProductKeyPath);
        product.setValue("deviceCode", QStringLiteral("S-1-5-21-1-2-3KWZT"));
    }

    std::printf("registry_read_value: %.3f ms\n",
        medianMs(
            runs * 4, [] {},
            [] {
                platform::RegistrySettings key(platform::kProductKeyPath);
                volatile int n = key.text("deviceCode").size();
                (void)n;
            }));
    int counter = 0;
    std::printf("registry_write_value: %.3f ms\n",
        medianMs(
            runs, [] {},
            [&] {
                platform::RegistrySettings key(platform::kProductKeyPath);
                key.setValue("token", QString::number(++counter));
                key.sync();
            }));
    std::printf("registry_read_after_change: %.3f ms\n",
        medianMs(
            runs,
            [&] {
                platform::RegistrySettings key(platform::kProductKeyPath);
                key.setValue("token", QString::number(++counter));
            },
            [&] {
                platform::RegistrySettings key(platform::kProductKeyPath);
                volatile int n = key.text("token").size();
                (void)n;
            }));
    int listed = 0;
    std::printf("installed_programs_joined: %.3f ms\n",
        medianMs(
            runs, [] {},
            [&] {
                listed = MyDefine::listInstalledPrograms(false).size()
                    + MyDefine::listInstalledPrograms(true).size();
            }));
    std::printf("installed_programs_listed: %d programs\n", listed);
    return 0;
}
