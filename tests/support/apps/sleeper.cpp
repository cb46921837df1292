// Test helper: writes how it was started into a report file, then waits until it is ended.
// usage: sleeper <report-file> [--ignore-term] [arguments...]
// The report holds the process id on its first line and then every argument after the
// report file, one per line. It appears whole (written aside, then renamed).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string report = argv[1];
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--ignore-term") == 0)
            std::signal(SIGTERM, SIG_IGN);

    const std::string aside = report + ".part";
    FILE *f = std::fopen(aside.c_str(), "w");
    if (!f)
        return 3;
    std::fprintf(f, "%d\n", int(getpid()));
    for (int i = 2; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    if (std::rename(aside.c_str(), report.c_str()) != 0)
        return 4;
    for (;;)
        pause();
}
