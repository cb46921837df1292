// Saves the state file over and over, alternating between two contents, until it is killed:
//   state_saver PATH TASKS
// Content A is the settings record with pressMs 1 followed by TASKS tasks whose bytes are all
// 0xA1, content B has pressMs 2 and bytes 0xB2. Prints "saving" once the first save is done.
#include "app/state_file.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

QByteArray content(int pressMs, char fill, int tasks)
{
    SetUpRecord settings;
    settings.pressMs = pressMs;
    QList<RecordingFileEntry> list;
    for (int i = 0; i < tasks; ++i) {
        RecordingFileEntry entry;
        std::memset(static_cast<void *>(&entry), fill, sizeof entry);
        list.append(entry);
    }
    return statefile::serialize(settings, list);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int tasks = std::atoi(argv[2]);
    const QByteArray a = content(1, '\xA1', tasks);
    const QByteArray b = content(2, '\xB2', tasks);
    for (long i = 0;; ++i) {
        if (!statefile::save(path, i % 2 ? b : a))
            return 1;
        if (i == 0) {
            std::printf("saving\n");
            std::fflush(stdout);
        }
    }
}
