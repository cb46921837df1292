// Screen recognition as a macro step feels it, on the real X screen (run it under
// xvfb-run -a -s "-screen 0 1920x1080x24"): full-screen find picture, a colour scan that finds
// nothing, a text search in a 400 x 120 area, each the median of 20 calls, beside one plain
// cv::matchTemplate call on the 4-channel full-screen matrices for comparison.
#include "engine/parallel_bands.h"
#include "engine/recognition.h"
#include "engine/screen_capture.h"
#include "engine/template_match.h"
#include "platform/screen.h"
#include "support/recognition_scene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLoggingCategory>
#include <QPainter>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.*.debug=false"));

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
    const QRect pictureRect(1234, 567, 100, 100);
    const QImage picture = scene.copy(pictureRect);

    print("threads", parallelSlots(1 << 20), "threads");
    print("grab_full_screen_ms", medianMs(kRuns, [] { grabScreenPicture(platform::screen().screenGeometries()); }),
          "ms");

    // The plain call first, while OpenCV still has its own threads (the search switches them off).
    const QImage screen = grabScreenPicture(platform::screen().screenGeometries());
    const cv::Mat screenMat = imageToMat(screen);
    const cv::Mat pictureMat = imageToMat(picture);
    double plainScore = 0;
    cv::Point plainAt;
    const int openCvThreads = cv::getNumThreads();
    const double plainMs = medianMs(5, [&] {
        cv::Mat map;
        cv::matchTemplate(screenMat, pictureMat, map, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(map, nullptr, &plainScore, nullptr, &plainAt);
    });
    print("plain_matchTemplate_4ch_full_screen_ms", plainMs, "ms");
    print("plain_matchTemplate_opencv_threads", openCvThreads, "threads");

    FindPictureData findPicture;
    findPicture.picture = picture;
    findPicture.similarity = 90;
    QPoint found;
    bool pictureFound = false;
    const double pictureMs = medianMs(kRuns, [&] { pictureFound = findPictureOnScreen(&findPicture, &found); });
    const TemplateMatch ours = matchTemplateScore(imageToMat(screen), pictureMat);
    print("find_picture_100x100_full_screen_ms", pictureMs, "ms");
    print("find_picture_speedup_over_plain_call", plainMs / pictureMs, "x");
    print("find_picture_same_position_as_plain_call",
          pictureFound && found == QPoint(plainAt.x, plainAt.y) && found == pictureRect.topLeft() ? 1 : 0, "bool");
    print("find_picture_score_difference", std::abs(ours.score - plainScore), "");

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
    print("text_search_400x120_first_call_ms", medianMs(1, [&] { textFound = findTextOnScreen(&findText, &box); }),
          "ms");
    print("text_search_400x120_ms", medianMs(kRuns, [&] { textFound = findTextOnScreen(&findText, &box); }), "ms");
    print("text_search_found", textFound ? 1 : 0, "bool");
    return 0;
}
