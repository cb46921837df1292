// Test helper standing in for a downloaded installer: "installs" a program by writing a desktop
// entry named after it, whose Exec is this file. Nothing else is touched.
// usage: standin_installer <applications-folder> <program-name> [more arguments, ignored]
// The entry appears whole (written aside, then renamed).
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 3;
    self[n] = '\0';
    const std::string entry = std::string(argv[1]) + "/standin-" + std::to_string(getpid()) + ".desktop";
    const std::string aside = entry + ".part";
    FILE *f = std::fopen(aside.c_str(), "w");
    if (!f)
        return 4;
    std::fprintf(f, "[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n", argv[2], self);
    std::fclose(f);
    return std::rename(aside.c_str(), entry.c_str()) == 0 ? 0 : 5;
}
