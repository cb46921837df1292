// Test helper: a picture search that runs out of memory.
// usage: limited_picture_search <margin-MB>
// On a painted desktop, a first search makes what every search of its picture's size keeps
// (plans, tile memory); then the address space is limited to what the process uses plus the
// margin, and a second picture of that size is searched. A margin of about 10 to 40 MB holds
// the screen's picture but not the second picture's transforms.
// Prints "found" or "not found" for the second search, or "unsupported" where the limit
// cannot be used (AddressSanitizer reserves its shadow memory first).
#include "engine/recognition.h"
#include "platform/fake_screen.h"
#include "support/recognition_scene.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

int main(int argc, char **argv)
{
#ifdef UNDER_ADDRESS_SANITIZER
    std::printf("unsupported\n");
    return 0;
#endif
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const rlim_t margin = rlim_t(std::atol(argv[1])) << 20;

    platform::setScreen(std::make_unique<platform::FakeScreen>(testsupport::texturedPicture(1920, 1080, 1)));
    FindPictureData record;
    record.similarity = 90;
    record.picture = testsupport::texturedPicture(1000, 1000, 2);
    QPoint at;
    findPictureOnScreen(&record, &at);
    record.picture = testsupport::texturedPicture(1000, 1000, 3);

    unsigned long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t used = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    const struct rlimit limit = { used + margin, used + margin };
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    const bool found = findPictureOnScreen(&record, &at);
    std::printf(found ? "found\n" : "not found\n");
    return 0;
}
