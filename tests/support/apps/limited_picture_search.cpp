// Test helper: picture searches that run out of memory.
// usage: limited_picture_search <margin-MB>
//   On a painted desktop, a first search makes what every search of its picture's size keeps
//   (plans, tile memory); then the address space is limited to what the process uses plus the
//   margin, and a second picture of that size is searched. A margin of about 10 to 40 MB holds
//   the screen's picture but not the second picture's transforms.
//   Prints "found" or "not found" for the second search.
// usage: limited_picture_search --fresh <margin-MB>
//   Before any search (no plans, no worker threads, nothing kept), the address space is limited
//   to what the process uses plus the margin; pictures of several sizes cut from a 1920 x 1080
//   desktop are searched, then searched again once the limit is lifted. Prints a line for each
//   search: "limited <size>: found <x>,<y>" or "... not found", then "lifted <size>: ...". The
//   place is where the picture was cut.
// usage: limited_picture_search --unconvertible
//   A picture of 3000 x 2000 in 24-bit RGB is searched on a small desktop with the address space
//   limited so that its 32-bit copy cannot be made. Prints "found" or "not found".
// Each prints "unsupported" where the limit cannot be used (AddressSanitizer reserves its
// shadow memory first).
#include "engine/recognition.h"
#include "platform/fake_screen.h"
#include "support/recognition_scene.h"

#include <QCoreApplication>
#include <QRect>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// Limits the address space (its soft limit, which can be lifted again) to what the process uses
// plus margin bytes.
bool limitAddressSpace(rlim_t margin)
{
    unsigned long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t used = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    struct rlimit limit {};
    if (pages == 0 || getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = used + margin;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

bool liftLimit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

int searchFresh(rlim_t margin)
{
    const QImage desktop = testsupport::texturedPicture(1920, 1080, 5);
    platform::setScreen(std::make_unique<platform::FakeScreen>(desktop));
    // Sizes whose tiles need plans of several shapes; without a similarity the second look
    // transforms in double precision too.
    struct Cut
    {
        QRect rect;
        int similarity;
    };
    const Cut cuts[] = { { QRect(1234, 567, 100, 100), 90 }, { QRect(300, 200, 300, 300), 0 },
        { QRect(900, 100, 640, 480), 0 }, { QRect(100, 50, 1000, 1000), 90 }, { QRect(20, 30, 1800, 1000), 0 } };
    std::vector<FindPictureData> records;
    for (const Cut &c : cuts) {
        FindPictureData record;
        record.picture = desktop.copy(c.rect);
        record.similarity = quint8(c.similarity);
        records.push_back(record);
    }
    if (!limitAddressSpace(margin))
        return 3;
    for (const char *phase : { "limited", "lifted" }) {
        if (std::strcmp(phase, "lifted") == 0 && !liftLimit())
            return 3;
        for (std::size_t i = 0; i < records.size(); ++i) {
            QPoint at;
            const bool found = findPictureOnScreen(&records[i], &at);
            const QSize size = cuts[i].rect.size();
            if (found)
                std::printf("%s %dx%d: found %d,%d\n", phase, size.width(), size.height(), at.x(), at.y());
            else
                std::printf("%s %dx%d: not found\n", phase, size.width(), size.height());
            std::fflush(stdout);
        }
    }
    return 0;
}

int searchUnconvertible()
{
    platform::setScreen(std::make_unique<platform::FakeScreen>(testsupport::texturedPicture(320, 240, 1)));
    FindPictureData record;
    record.similarity = 90;
    // 18 MB as it is, 24 MB converted: more than the margin.
    record.picture = testsupport::texturedPicture(3000, 2000, 2).convertToFormat(QImage::Format_RGB888);
    if (!limitAddressSpace(rlim_t(8) << 20))
        return 3;
    QPoint at;
    const bool found = findPictureOnScreen(&record, &at);
    std::printf(found ? "found\n" : "not found\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef UNDER_ADDRESS_SANITIZER
    std::printf("unsupported\n");
    return 0;
#endif
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--unconvertible") == 0)
        return searchUnconvertible();
    if (argc == 3 && std::strcmp(argv[1], "--fresh") == 0)
        return searchFresh(rlim_t(std::atol(argv[2])) << 20);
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

    if (!limitAddressSpace(margin))
        return 3;
    const bool found = findPictureOnScreen(&record, &at);
    std::printf(found ? "found\n" : "not found\n");
    return 0;
}
