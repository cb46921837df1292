// Screen recognition as a macro step feels it, on the real X screen (run it under
// xvfb-run -a -s "-screen 0 1920x1080x24"): what Plenvo prepares at its start, full-screen find
// picture (pictures of 100 x 100, 20 x 20 and 300 x 300, the screen grab included; its first
// call and the memory a search takes), a search on a 3840 x 2160 picture in memory, a colour
// scan that finds nothing, a text search in a 400 x 120 area, each the median of 20 calls,
// beside one plain cv::matchTemplate call (median of 5) on the same 4-channel matrices; smooth
// and repeating screens in memory (--smooth runs only those); one-colour pictures on a screen in
// memory (--flat runs only those); the resident memory a program keeps after searching
// different pictures one after another, and after large pictures on a 3840 x 2160 smooth screen,
// with the peak of one large search beside the plain call's (--large runs only those). --sizes
// runs only a sweep of picture sizes up to the screen's, each search beside a plain call, and
// cases near the tile lengths and of pictures too large for more than a tile or two (`--sizes sweep` or `--sizes cases` for one of the two,
// `--sizes cases 508` for those whose name holds 508).
#include "engine/correlation.h"
#include "engine/parallel_bands.h"
#include "engine/recognition.h"
#include "engine/screen_capture.h"
#include "engine/template_match.h"
#include "platform/fake_screen.h"
#include "platform/screen.h"
#include "support/recognition_scene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 20;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double medianMs(int runs, const std::function<void()> &call)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        call();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

struct PlainResult
{
    double ms = 0;
    double score = 0;
    QPoint at;
};

// One plain cv::matchTemplate call on the 4-channel matrices, median of 5.
PlainResult plainCall(const cv::Mat &image, const cv::Mat &templ)
{
    PlainResult r;
    r.ms = medianMs(5, [&] {
        cv::Mat map;
        cv::matchTemplate(image, templ, map, cv::TM_CCOEFF_NORMED);
        cv::Point at;
        cv::minMaxLoc(map, nullptr, &r.score, nullptr, &at);
        r.at = QPoint(at.x, at.y);
    });
    return r;
}

struct PictureCase
{
    const char *name;
    QRect rect; // cut from the scene
    PlainResult plain;
};

// The plain call's answer by the search's rule: among places within 1e-5 of the best, the first
// in row order.
QPoint plainFirstOfBest(const cv::Mat &image, const cv::Mat &templ, double *score)
{
    cv::Mat map;
    cv::matchTemplate(image, templ, map, cv::TM_CCOEFF_NORMED);
    cv::minMaxLoc(map, nullptr, score);
    for (int y = 0; y < map.rows; ++y)
        for (int x = 0; x < map.cols; ++x)
            if (map.at<float>(y, x) >= float(*score - 1e-5))
                return QPoint(x, y);
    return QPoint();
}

// Vertical stripes two pixels wide, light and dark: a screen that repeats.
QImage stripesPicture(QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            out.setPixel(x, y, x / 2 % 2 ? qRgb(230, 230, 230) : qRgb(60, 60, 60));
    return out;
}

// Smooth and repeating screens with a picture that they do not show: thousands of places score
// alike, and the search must still choose among them exactly, in about the time of a textured
// screen.
void printSmoothScreens()
{
    const QSize full(1920, 1080);
    const QImage horizontal = testsupport::horizontalGradient(full);
    const QImage diagonal = testsupport::diagonalGradient(full);
    const QImage dots = testsupport::flatWithDots(full, 128, 20000, 5);
    const QImage halfHorizontal = testsupport::horizontalGradient(QSize(960, 540));
    const QImage stripes = stripesPicture(full);
    QImage checkers(full, QImage::Format_ARGB32);
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            checkers.setPixel(x, y, (x + y) % 2 ? qRgb(250, 250, 250) : qRgb(20, 20, 20));
    using testsupport::withCircle;
    struct Smooth
    {
        const char *name;
        const QImage &screen;
        QImage picture;
        double similarity;
    };
    const double none = -std::numeric_limits<double>::infinity();
    const Smooth cases[] = {
        { "horizontal_gradient_200x200_circle", horizontal, withCircle(horizontal.copy(860, 440, 200, 200)),
            none },
        { "horizontal_gradient_100x100_circle", horizontal, withCircle(horizontal.copy(910, 490, 100, 100)),
            none },
        { "horizontal_gradient_200x200_16bit_similarity_90", horizontal,
            testsupport::asSixteenBit(horizontal.copy(860, 440, 200, 200)), 0.9 },
        { "diagonal_gradient_300x300_circle", diagonal, withCircle(diagonal.copy(810, 390, 300, 300)), none },
        { "flat_grey_dots_100x100_circle", dots, withCircle(dots.copy(910, 490, 100, 100)), none },
        { "horizontal_gradient_960x540_150x150_circle_similarity_30", halfHorizontal,
            withCircle(halfHorizontal.copy(405, 195, 150, 150)), 0.3 },
        { "stripes_100x100_circle", stripes, withCircle(stripes.copy(910, 490, 100, 100)), none },
        { "checkerboard_100x100_circle", checkers, withCircle(checkers.copy(910, 490, 100, 100)), none },
    };
    for (const Smooth &c : cases) {
        const cv::Mat image = imageToMat(c.screen);
        const cv::Mat templ = imageToMat(c.picture);
        PlainResult plain;
        plain.ms = medianMs(3, [&] { plain.at = plainFirstOfBest(image, templ, &plain.score); });
        TemplateMatch ours;
        const double ms = medianMs(5, [&] { ours = matchTemplateScore(image, templ, c.similarity); });
        const std::string prefix = std::string("smooth_") + c.name;
        print((prefix + "_ms").c_str(), ms, "ms");
        print((prefix + "_plain_call_ms").c_str(), plain.ms, "ms");
        print((prefix + "_speedup_over_plain_call").c_str(), plain.ms / ms, "x");
        print((prefix + "_same_position_as_plain_call").c_str(), ours.pos == plain.at ? 1 : 0, "bool");
        print((prefix + "_score_difference").c_str(), std::abs(ours.score - plain.score), "");
    }
}

// One-colour pictures on a grey 1920 x 1080 screen with a near shade of their colour before the
// colour itself: each search goes over every place of the screen.
void printFlatPictures()
{
    const testsupport::ShadesScene scene;
    const cv::Mat image = imageToMat(scene.image);
    for (int side : { 1, 20, 50 })
        for (int similarity : { 100, 90 }) {
            QImage picture(side, side, QImage::Format_ARGB32);
            picture.fill(testsupport::ShadesScene::colour);
            const cv::Mat templ = imageToMat(picture);
            FlatColour flat;
            flat.exact = similarity == 100;
            TemplateMatch ours;
            const double ms = medianMs(
                kRuns, [&] { ours = matchTemplateScore(image, templ, similarity / 100.0 - 1e-4, flat); });
            const std::string prefix = "flat_" + std::to_string(side) + "x" + std::to_string(side)
                + "_similarity_" + std::to_string(similarity);
            print((prefix + "_ms").c_str(), ms, "ms");
            print((prefix + "_found_at_its_colour").c_str(), ours.pos == scene.colourRect.topLeft() ? 1 : 0,
                "bool");
        }
}

// The processor time of every thread of this process so far.
double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// After a first call, which makes the transforms' plans and touches fresh memory, the median time
// of three calls, or of one when the first takes over 2 s (none when it takes over 10 s), and
// the median processor time they took (which a loaded machine hardly changes for a call on one
// core).
struct Times
{
    double ms = 0, cpuMs = 0;
};

Times quickMedian(const std::function<void()> &call)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < 4; ++i) {
        const double cpuBefore = processCpuMs();
        wall.push_back(medianMs(1, call));
        cpu.push_back(processCpuMs() - cpuBefore);
        if (wall[0] > 10000 || (i == 1 && wall[0] > 2000))
            break;
    }
    if (wall.size() > 1) {
        wall.erase(wall.begin());
        cpu.erase(cpu.begin());
    }
    return { median(wall), median(cpu) };
}

// Only the cases of --sizes whose name holds this (all when empty).
std::string sizesOnly;

// One search beside one plain cv::matchTemplate call on the same matrices: prints both times and
// the search's share of the plain call's (and of its processor time). Searches one after another
// keep their freed memory in the heaps; a step hands it back after each (as find picture does),
// so its next search touches fresh memory: that share is printed too. Returns both shares.
struct Shares
{
    double searches = 0, steps = 0;
};

Shares printBesidePlainCall(
    const std::string &name, const QImage &screen, const QImage &picture, double similarity)
{
    if (name.find(sizesOnly) == std::string::npos)
        return {};
    const cv::Mat image = imageToMat(screen);
    const cv::Mat templ = imageToMat(picture);
    const Times plain = quickMedian([&] {
        cv::Mat map;
        cv::matchTemplate(image, templ, map, cv::TM_CCOEFF_NORMED);
    });
    const Times ours = quickMedian([&] { matchTemplateScore(image, templ, similarity); });
    const Times step = quickMedian([&] {
        matchTemplateScore(image, templ, similarity);
        releaseFreedSearchMemory();
    });
    print((name + "_ms").c_str(), ours.ms, "ms");
    print((name + "_plain_call_ms").c_str(), plain.ms, "ms");
    print((name + "_share_of_plain_call").c_str(), ours.ms / plain.ms, "");
    print((name + "_processor_time_share_of_plain_call").c_str(), ours.cpuMs / plain.cpuMs, "");
    print((name + "_as_a_step_ms").c_str(), step.ms, "ms");
    print((name + "_as_a_step_share_of_plain_call").c_str(), step.ms / plain.ms, "");
    return { ours.ms / plain.ms, step.ms / plain.ms };
}

QImage verticalGradient(QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        const int v = y * 255 / std::max(1, size.height() - 1);
        for (int x = 0; x < size.width(); ++x)
            out.setPixel(x, y, qRgb(v, v, v));
    }
    return out;
}

// Each channel's lowest bit flipped: the picture as another display's colours show it.
QImage withLowBitsChanged(QImage picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, picture.pixel(x, y) ^ 0x010101u);
    return picture;
}

std::string sizeName(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The square of this side in the middle of the screen, with a circle the screen does not show.
QImage middleWithCircle(const QImage &screen, QSize size)
{
    return testsupport::withCircle(screen.copy(
        QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size)));
}

// Pictures of every size on smooth, repeating and textured screens, without a similarity: sides
// just under and at the tile lengths 512 and 1024, where a tile hardly larger than the picture
// steps by a few places. Prints each search's share of the plain call's time and the worst.
void printSizeSweep()
{
    struct Screen
    {
        const char *name;
        QImage image;
        std::vector<int> sides;
    };
    const std::vector<int> sides = { 100, 300, 496, 508, 512, 600, 900, 1016, 1024 };
    const QSize full(1920, 1080), large(3840, 2160);
    const Screen screens[] = {
        { "gradient_1920x1080", testsupport::horizontalGradient(full), sides },
        { "stripes_1920x1080", stripesPicture(full), sides },
        { "noise_1920x1080", testsupport::texturedPicture(full.width(), full.height(), 7), sides },
        { "gradient_3840x2160", testsupport::horizontalGradient(large), { 1000 } },
        { "stripes_3840x2160", stripesPicture(large), { 1000 } },
        { "noise_3840x2160", testsupport::texturedPicture(large.width(), large.height(), 11), { 1000 } },
    };
    const double none = -std::numeric_limits<double>::infinity();
    Shares worst, worstSmall;
    for (const Screen &screen : screens)
        for (int side : screen.sides) {
            const Shares share
                = printBesidePlainCall(std::string("sizes_") + screen.name + "_" + std::to_string(side),
                    screen.image, middleWithCircle(screen.image, QSize(side, side)), none);
            for (Shares *w : { &worst, &worstSmall }) {
                if (w == &worstSmall && side > 300)
                    continue;
                w->searches = std::max(w->searches, share.searches);
                w->steps = std::max(w->steps, share.steps);
            }
        }
    print("sizes_worst_share_of_plain_call", worst.searches, "");
    print("sizes_up_to_300x300_worst_share_of_plain_call", worstSmall.searches, "");
    print("sizes_as_steps_worst_share_of_plain_call", worst.steps, "");
    print("sizes_as_steps_up_to_300x300_worst_share_of_plain_call", worstSmall.steps, "");
}

// Pictures near the tile lengths as a review found them slow, with and without a similarity, and
// pictures of most of the screen.
void printSizeCases()
{
    const QSize full(1920, 1080), large(3840, 2160);
    const QImage horizontal = testsupport::horizontalGradient(full);
    const QImage vertical = verticalGradient(full);
    const QImage stripes = stripesPicture(full);
    const QImage horizontal4k = testsupport::horizontalGradient(large);
    const QImage diagonal4k = testsupport::diagonalGradient(large);
    const double none = -std::numeric_limits<double>::infinity();
    for (int side : { 400, 496, 504, 508, 510, 512, 900 })
        printBesidePlainCall("size_case_horizontal_gradient_" + std::to_string(side) + "_circle", horizontal,
            middleWithCircle(horizontal, QSize(side, side)), none);
    printBesidePlainCall("size_case_vertical_gradient_500_low_bits_similarity_30", vertical,
        withLowBitsChanged(vertical.copy(700, 300, 500, 500)), 0.3);
    printBesidePlainCall(
        "size_case_stripes_508_copy_similarity_99", stripes, stripes.copy(700, 300, 508, 508), 0.99);
    printBesidePlainCall("size_case_horizontal_gradient_1024x768_low_bits_similarity_90", horizontal,
        withLowBitsChanged(horizontal.copy(400, 200, 1024, 768)), 0.9);
    printBesidePlainCall("size_case_horizontal_gradient_3840x2160_1000_circle", horizontal4k,
        middleWithCircle(horizontal4k, QSize(1000, 1000)), none);
    printBesidePlainCall("size_case_diagonal_gradient_3840x2160_1000_circle", diagonal4k,
        middleWithCircle(diagonal4k, QSize(1000, 1000)), none);
    // Pictures too large for more than a tile or two, whose transforms must still use every core.
    const QImage diagonal = testsupport::diagonalGradient(full);
    for (const QSize size : { QSize(1280, 720), QSize(1900, 1000) })
        printBesidePlainCall("size_case_diagonal_gradient_" + sizeName(size) + "_circle_similarity_8999",
            diagonal, middleWithCircle(diagonal, size), 0.8999);
    for (const QSize size : { QSize(2560, 1440), QSize(3000, 2000) })
        printBesidePlainCall(
            "size_case_diagonal_gradient_3840x2160_" + sizeName(size) + "_circle_similarity_8999", diagonal4k,
            middleWithCircle(diagonal4k, size), 0.8999);
}

// Resident and peak resident memory of this process (kB); the peak can be reset, so that it
// tells what one call adds.
std::size_t statusKb(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    std::size_t kb = 0;
    const std::size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, len) == 0)
            kb = std::strtoul(line + len, nullptr, 10);
    std::fclose(f);
    return kb;
}

std::size_t residentKb()
{
    return statusKb("VmRSS:");
}

std::size_t peakResidentKb()
{
    return statusKb("VmHWM:");
}

// What the peak added to the resident memory before, in MB (none when it only fell).
double growthMb(std::size_t beforeKb, std::size_t peakKb)
{
    return peakKb > beforeKb ? double(peakKb - beforeKb) / 1024.0 : 0.0;
}

void resetPeakResident()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Searches for different pictures one after another, what a macro with many find-picture steps
// does; each series runs in a process of its own that starts as Plenvo does, so that it counts
// only what the searches keep.
struct KeptSeries
{
    const char *name;
    QSize picture;
    int count;
    int similarity; // percent; 0 for none
    bool desktop4k; // on a 3840 x 2160 desktop that a stand-in screen shows (the X server's is smaller)
};

const KeptSeries kKeptSeries[] = {
    { "1920x1080_similarity_90", QSize(1920, 1080), 6, 90, false },
    { "1920x1080_no_similarity", QSize(1920, 1080), 6, 0, false },
    { "960x540_similarity_90", QSize(960, 540), 6, 90, false },
    { "300x300_similarity_90", QSize(300, 300), 6, 90, false },
    { "3840x2160_on_3840x2160_similarity_90", QSize(3840, 2160), 7, 90, true },
    { "3840x2160_on_3840x2160_no_similarity", QSize(3840, 2160), 7, 0, true },
};

// Picture i of a series: cut from the image at a place of its own or, as large as the image, the
// image with a square of its own turned over, so that no two are the same.
QImage seriesPicture(const QImage &image, QSize size, int i)
{
    if (size == image.size()) {
        QImage out = image.copy();
        const QRect square(100 + 150 * i, 100 + 90 * i, 40, 40);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                out.setPixel(x, y, ~out.pixel(x, y) | 0xff000000);
        return out;
    }
    const int x = (image.width() - size.width()) * i / 6;
    const int y = (image.height() - size.height()) * (5 - i) / 6;
    return image.copy(QRect(QPoint(x, y), size));
}

// The child process of one series: prints the resident memory before and after it.
int runKeptSeries(const QString &name)
{
    const KeptSeries *series = nullptr;
    for (const KeptSeries &s : kKeptSeries)
        if (name == s.name)
            series = &s;
    if (!series)
        return 2;
    if (series->desktop4k)
        platform::setScreen(std::make_unique<platform::FakeScreen>(
            testsupport::texturedPicture(3840, 2160, 11), QList<QRect> { QRect(0, 0, 3840, 2160) }));
    {
        SearchPreparation preparation;
        preparation.wait();
    }
    const QImage image = grabScreenPicture(platform::screen().screenGeometries());
    const std::size_t before = residentKb();
    int found = 0;
    for (int i = 0; i < series->count; ++i) {
        FindPictureData findPicture;
        findPicture.similarity = series->similarity;
        findPicture.picture = seriesPicture(image, series->picture, i);
        QPoint at;
        found += int(findPictureOnScreen(&findPicture, &at));
    }
    const KeptCorrelationMemory kept = keptCorrelationMemory();
    std::printf("before: %.4g MB\nafter: %.4g MB\nfound: %d pictures\nkept: %.4g MB\n", double(before) / 1024,
        double(residentKb()) / 1024, found, double(kept.spectra + kept.scratch) / double(1 << 20));
    return 0;
}

// Runs each series in a child process and prints what it reports.
void printKeptSeries()
{
    for (const KeptSeries &s : kKeptSeries) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), { "--kept-series", s.name });
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the series %s failed\n", s.name);
            continue;
        }
        double before = 0, after = 0, found = 0, kept = 0;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2)
                continue;
            (parts[0] == "before:" ? before
                    : parts[0] == "after:" ? after
                    : parts[0] == "kept:"  ? kept
                                           : found)
                = parts[1].toDouble();
        }
        const std::string prefix = std::string("find_picture_kept_after_") + s.name;
        print((prefix + "_resident_mb").c_str(), after, "MB");
        print((prefix + "_added_mb").c_str(), after - before, "MB");
        print((prefix + "_counted_as_kept_mb").c_str(), kept, "MB");
        print((prefix + "_margin_to_32_mb").c_str(), 32 - (after - before - kept), "MB");
        print((prefix + "_found").c_str(), found, "pictures");
    }
}

// Large pictures on a 3840 x 2160 smooth screen (a horizontal grey gradient) without a
// similarity, so that the second look scores every place: pictures from 300 x 300 to the
// screen's size, or 13 different ones of 1500 x 1500; and pictures from 1500 a side (as far as
// the screen goes) down to 100 x 100 on textured and gradient screens of 1920 x 1080 and
// 3840 x 2160, whose small pictures' spectra and scratch stay kept.
// Each series runs in a process of its own that starts as Plenvo does. After the series and a
// trim, what stays resident beyond what the process had before its first search should be what
// the search says it keeps, give or take 32 MB: the margin left is printed.
// A macro searches on a thread of its own, whose heap is not the main thread's.
const char *const kLargeSeries[] = { "sizes", "1500x1500_13_pictures", "1500x1500_13_pictures_on_a_thread",
    "noise_1920x1080_1500_to_100", "gradient_1920x1080_1500_to_100", "noise_3840x2160_1500_to_100",
    "gradient_3840x2160_1500_to_100" };
const QSize kLargeScreen(3840, 2160);
constexpr double kUncountedBound = 32; // MB

QSize largeSeriesScreen(const QString &name)
{
    return name.contains("1920x1080") ? QSize(1920, 1080) : kLargeScreen;
}

QImage largeSeriesImage(const QString &name)
{
    const QSize size = largeSeriesScreen(name);
    return name.startsWith("noise") ? testsupport::texturedPicture(size.width(), size.height(), 11)
                                    : testsupport::horizontalGradient(size);
}

std::vector<QRect> largeSeriesCuts(const QString &name)
{
    const QSize screen = largeSeriesScreen(name);
    std::vector<QRect> cuts;
    if (name.endsWith("1500_to_100")) {
        for (int side : { 1500, 1000, 700, 500, 300, 200, 100 })
            cuts.emplace_back((screen.width() - side) / 3, (screen.height() - std::min(side, screen.height())) / 2,
                side, std::min(side, screen.height()));
    } else if (name.startsWith("sizes")) {
        for (int side : { 300, 600, 1000, 1500, 2000, 3000 })
            cuts.emplace_back((screen.width() - side) / 3, 0, side, std::min(side, screen.height()));
        cuts.emplace_back(QPoint(0, 0), screen);
    } else {
        for (int i = 0; i < 13; ++i)
            cuts.emplace_back(180 * i, 50 * i, 1500, 1500);
    }
    return cuts;
}

double megabytes(std::size_t bytes)
{
    return double(bytes) / double(1 << 20);
}

int runLargeSeries(const QString &name)
{
    const std::vector<QRect> cuts = largeSeriesCuts(name);
    const double start = double(residentKb()) / 1024;
    const QImage desktop = largeSeriesImage(name);
    platform::setScreen(std::make_unique<platform::FakeScreen>(
        desktop, QList<QRect> { QRect(QPoint(0, 0), desktop.size()) }));
    {
        SearchPreparation preparation;
        preparation.wait();
    }
    const QImage screen = grabScreenPicture(platform::screen().screenGeometries())
                              .convertToFormat(QImage::Format_ARGB32);
    const cv::Mat image = viewOfImage(screen);
    const double before = double(residentKb()) / 1024;
    const auto series = [&] {
        for (const QRect &cut : cuts) {
            QElapsedTimer timer;
            timer.start();
            {
                const QImage picture = testsupport::withCircle(screen.copy(cut));
                matchTemplateScore(image, imageToMat(picture));
            }
            releaseFreedSearchMemory();
            const KeptCorrelationMemory kept = keptCorrelationMemory();
            std::fprintf(stderr, "  %dx%d: %.0f ms, resident %.1f MB, kept %.1f MB\n", cut.width(),
                cut.height(), double(timer.elapsed()), double(residentKb()) / 1024,
                megabytes(kept.spectra + kept.scratch));
        }
    };
    if (name.endsWith("_on_a_thread"))
        std::thread(series).join();
    else
        series();
    malloc_trim(0);
    const KeptCorrelationMemory kept = keptCorrelationMemory();
    const struct mallinfo2 heaps = mallinfo2();
    std::printf("start: %.4g MB\nbefore: %.4g MB\nafter: %.4g MB\nspectra: %.4g MB\nscratch: %.4g MB\n"
                "heap_free: %.4g MB\nheap_used: %.4g MB\n",
        start, before, double(residentKb()) / 1024, megabytes(kept.spectra), megabytes(kept.scratch),
        megabytes(heaps.fordblks), megabytes(heaps.uordblks + heaps.hblkhd));
    return 0;
}

// The peak resident memory of one search of a side x side picture on the 3840 x 2160 gradient,
// or of one plain cv::matchTemplate call, in a fresh process.
int runLargePeak(const QString &what, int side)
{
    const QImage screen = testsupport::horizontalGradient(kLargeScreen);
    const QRect cut((kLargeScreen.width() - side) / 3, 0, side, std::min(side, kLargeScreen.height()));
    const cv::Mat image = imageToMat(screen);
    const cv::Mat picture = imageToMat(testsupport::withCircle(screen.copy(cut)));
    const std::size_t before = residentKb();
    resetPeakResident();
    if (what == "plain") {
        cv::Mat map;
        cv::matchTemplate(image, picture, map, cv::TM_CCOEFF_NORMED);
    } else {
        matchTemplateScore(image, picture);
    }
    std::printf("peak: %.4g MB\nadded: %.4g MB\n", double(peakResidentKb()) / 1024,
        growthMb(before, peakResidentKb()));
    return 0;
}

// Runs a child of this program and returns what it printed as "name: value" pairs.
std::map<std::string, double> childFigures(const QStringList &arguments)
{
    std::map<std::string, double> out;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(1800000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(arguments.join(' ')));
        return out;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2 && parts[0].endsWith(':'))
            out[parts[0].chopped(1).toStdString()] = parts[1].toDouble();
    }
    return out;
}

void printLargeSearches()
{
    double worstMargin = std::numeric_limits<double>::infinity();
    for (const char *name : kLargeSeries) {
        std::map<std::string, double> f = childFigures({ "--large-series", name });
        if (f.empty())
            continue;
        const std::string prefix = std::string("large_") + name + "_after_trim";
        const double kept = f["spectra"] + f["scratch"];
        print((prefix + "_resident_mb").c_str(), f["after"], "MB");
        print((prefix + "_resident_before_first_search_mb").c_str(), f["before"], "MB");
        print((prefix + "_resident_at_start_mb").c_str(), f["start"], "MB");
        print((prefix + "_kept_spectra_mb").c_str(), f["spectra"], "MB");
        print((prefix + "_kept_scratch_mb").c_str(), f["scratch"], "MB");
        const double uncounted = f["after"] - f["before"] - kept;
        print((prefix + "_uncounted_mb").c_str(), uncounted, "MB");
        print((prefix + "_margin_to_32_mb").c_str(), kUncountedBound - uncounted, "MB");
        worstMargin = std::min(worstMargin, kUncountedBound - uncounted);
        print((prefix + "_heap_free_mb").c_str(), f["heap_free"], "MB");
        print((prefix + "_heap_used_mb").c_str(), f["heap_used"], "MB");
    }
    print("large_worst_margin_to_32_mb", worstMargin, "MB");
    for (int side : { 1500, 2000 })
        for (const char *what : { "search", "plain" }) {
            std::map<std::string, double> f = childFigures({ "--large-peak", what, QString::number(side) });
            const std::string prefix = std::string("large_peak_") + what + "_" + std::to_string(side) + "x"
                + std::to_string(std::min(side, kLargeScreen.height()));
            print((prefix + "_mb").c_str(), f["peak"], "MB");
            print((prefix + "_added_mb").c_str(), f["added"], "MB");
        }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.*.debug=false"));
    if (argc == 3 && std::strcmp(argv[1], "--kept-series") == 0)
        return runKeptSeries(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--large-series") == 0)
        return runLargeSeries(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--large-peak") == 0)
        return runLargePeak(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "--large") == 0) {
        printLargeSearches();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--smooth") == 0) {
        printSmoothScreens();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--flat") == 0) {
        printFlatPictures();
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--sizes") == 0) {
        const char *part = argc >= 3 ? argv[2] : "";
        if (argc >= 4)
            sizesOnly = argv[3];
        // A first search switches OpenCV's threads off for the whole process: every plain call
        // below runs as it does beside the search, whichever case comes first.
        matchTemplateScore(
            imageToMat(stripesPicture(QSize(64, 64))), imageToMat(stripesPicture(QSize(8, 8))));
        if (std::strcmp(part, "cases") != 0)
            printSizeSweep();
        if (std::strcmp(part, "sweep") != 0)
            printSizeCases();
        return 0;
    }

    // A busy desktop: texture everywhere, and a white panel with text.
    QImage scene = testsupport::texturedPicture(1920, 1080, 7);
    const QRect textArea(760, 880, 400, 120);
    {
        QPainter p(&scene);
        p.fillRect(textArea, Qt::white);
        p.setPen(Qt::black);
        QFont font("WenQuanYi Zen Hei");
        font.setPixelSize(36);
        p.setFont(font);
        p.drawText(textArea.topLeft() + QPoint(20, 50), QString::fromUtf8("自动化测试"));
        font.setPixelSize(24);
        p.setFont(font);
        p.drawText(textArea.topLeft() + QPoint(20, 100), "Plenvo OCR 42");
    }
    testsupport::SceneWindow window(scene);
    if (!window.showSceneAndWait()) {
        std::fprintf(stderr, "the scene did not appear on the screen (is DISPLAY a 1920x1080 X server?)\n");
        return 1;
    }

    print("threads", parallelSlots(1 << 20), "threads");
    // What Plenvo makes on a thread of its own once its window shows, waited for here.
    {
        const std::size_t before = residentKb();
        QElapsedTimer timer;
        timer.start();
        SearchPreparation preparation;
        preparation.wait();
        print("search_preparation_ms", double(timer.nsecsElapsed()) / 1e6, "ms");
        print("search_preparation_memory_mb", growthMb(before, residentKb()), "MB");
    }
    print("grab_full_screen_ms",
        medianMs(kRuns, [] { grabScreenPicture(platform::screen().screenGeometries()); }), "ms");

    // Every plain call first, while OpenCV still has its own threads (the search switches them
    // off) and before the search has run once, so that its first call is the program's first.
    const QImage screen = grabScreenPicture(platform::screen().screenGeometries());
    const cv::Mat screenMat = imageToMat(screen);
    print("plain_matchTemplate_opencv_threads", cv::getNumThreads(), "threads");
    std::vector<PictureCase> cases = {
        { "100x100", QRect(1234, 567, 100, 100), {} },
        { "20x20", QRect(480, 300, 20, 20), {} },
        { "300x300", QRect(200, 520, 300, 300), {} },
    };
    for (PictureCase &c : cases)
        c.plain = plainCall(screenMat, imageToMat(scene.copy(c.rect)));
    // A 3840 x 2160 desktop, searched in memory (the X server here is smaller).
    const QImage scene4k = testsupport::texturedPicture(3840, 2160, 11);
    const QRect rect4k(2900, 1700, 100, 100);
    const cv::Mat mat4k = imageToMat(scene4k);
    const cv::Mat picture4k = imageToMat(scene4k.copy(rect4k));
    const PlainResult plain4k = plainCall(mat4k, picture4k);

    FindPictureData findPicture;
    findPicture.similarity = 90;
    QPoint found;
    bool pictureFound = false;
    // The program's first search: the picture's spectra and the scratch memory are made here.
    findPicture.picture = scene.copy(cases[0].rect);
    const std::size_t residentBefore = residentKb();
    resetPeakResident();
    const double firstMs = medianMs(1, [&] { pictureFound = findPictureOnScreen(&findPicture, &found); });
    const std::size_t peakDuring = peakResidentKb();
    print("find_picture_100x100_first_call_ms", firstMs, "ms");
    print("find_picture_first_search_peak_memory_mb", growthMb(residentBefore, peakDuring), "MB");

    for (const PictureCase &c : cases) {
        findPicture.picture = scene.copy(c.rect);
        const std::string prefix = std::string("find_picture_") + c.name;
        const double ms = medianMs(kRuns, [&] { pictureFound = findPictureOnScreen(&findPicture, &found); });
        const TemplateMatch ours = matchTemplateScore(imageToMat(screen), imageToMat(findPicture.picture));
        print((prefix + "_full_screen_ms").c_str(), ms, "ms");
        print(
            (std::string("plain_matchTemplate_4ch_") + c.name + "_full_screen_ms").c_str(), c.plain.ms, "ms");
        print((prefix + "_speedup_over_plain_call").c_str(), c.plain.ms / ms, "x");
        print((prefix + "_same_position_as_plain_call").c_str(),
            pictureFound && found == c.plain.at && found == c.rect.topLeft() ? 1 : 0, "bool");
        print((prefix + "_score_difference").c_str(), std::abs(ours.score - c.plain.score), "");
        if (&c == &cases[0]) {
            print("find_picture_first_call_over_later_call", firstMs / ms, "x");
            resetPeakResident();
            const std::size_t before = residentKb();
            findPictureOnScreen(&findPicture, &found);
            print("find_picture_later_search_peak_memory_mb", growthMb(before, peakResidentKb()), "MB");
        }
    }

    TemplateMatch ours4k;
    const double ms4k = medianMs(kRuns, [&] { ours4k = matchTemplateScore(mat4k, picture4k); });
    print("search_100x100_in_3840x2160_ms", ms4k, "ms");
    print("plain_matchTemplate_4ch_100x100_in_3840x2160_ms", plain4k.ms, "ms");
    print("search_100x100_in_3840x2160_speedup_over_plain_call", plain4k.ms / ms4k, "x");
    print("search_100x100_in_3840x2160_same_position_as_plain_call",
        ours4k.pos == plain4k.at && ours4k.pos == rect4k.topLeft() ? 1 : 0, "bool");

    FindColorData findColor;
    findColor.colour = StoredColor::fromQColor(QColor(3, 250, 3)); // on no pixel of the scene
    findColor.tolerance = 10;
    bool colourFound = true;
    print("find_colour_absent_full_screen_ms",
        medianMs(kRuns, [&] { colourFound = findColorOnScreen(&findColor, &found); }), "ms");
    print("find_colour_absent_found", colourFound ? 1 : 0, "bool");

    LanguageData findText;
    findText.text = QString::fromUtf8("自动化测试");
    findText.similarity = 100;
    findText.useArea = 1;
    findText.areaTopLeft = textArea.topLeft();
    findText.areaBottomRight = textArea.topLeft() + QPoint(textArea.width(), textArea.height());
    QRect box;
    bool textFound = false;
    print("text_search_400x120_first_call_ms",
        medianMs(1, [&] { textFound = findTextOnScreen(&findText, &box); }), "ms");
    print("text_search_400x120_ms", medianMs(kRuns, [&] { textFound = findTextOnScreen(&findText, &box); }),
        "ms");
    print("text_search_found", textFound ? 1 : 0, "bool");

    printSmoothScreens();
    printFlatPictures();
    printKeptSeries();
    printLargeSearches();
    return 0;
}
