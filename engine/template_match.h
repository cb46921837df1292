#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <opencv2/core.hpp>

#include <functional>
#include <limits>

namespace MyDefine {

// A 4-channel matrix (blue, green, red, alpha: the memory order of a 32-bit QImage) that owns
// a copy of the pixmap; empty for a null pixmap.
cv::Mat pixmapToMat(const QPixmap &pixmap);

} // namespace MyDefine

// The same for an image; every image format is converted to Format_ARGB32 first, so the bytes
// OpenCV sees always mean the same channels.
cv::Mat imageToMat(const QImage &image);

struct TemplateMatch
{
    // False when nothing can match: an empty image or template, or a template larger than the
    // image in either direction. Such a search finds nothing whatever the similarity asked.
    bool possible = false;
    double score = 0; // 1.0 for a pixel-exact match
    QPoint pos; // top-left corner of the best match in the image
};

// Which pixels of the image show a flat template's colour.
struct FlatColour
{
    // The colour the image holds where the display shows a given one
    // (platform::Screen::shownColour); the colour itself when empty.
    std::function<QRgb(QRgb)> shown;
    // Only the template's colour as the display shows it counts (a similarity of 100).
    // Otherwise so does every colour within a display's rounding of the template's, so that a
    // picture saved on a display of another depth is still found.
    bool exact = false;
};

// Best place of templ in image, both 4-channel matrices as above.
// A textured template scores by the normalised correlation coefficient (TM_CCOEFF_NORMED over
// the four channels, the same figure as one plain cv::matchTemplate call, computed in tiles on
// every core). A flat template (one colour) has no texture to correlate, so it scores by the
// share of its pixels whose colour the image shows at that place (see FlatColour); of places
// with the same share, the one whose pixels are nearest that colour as the display shows it
// (by the sum of their channel differences) wins.
// Among equal scores the first in row order wins.
// With a minScore, a textured template's places that cannot reach it are left out (by an exact
// bound, so the best place is the same whenever its score reaches minScore); when none
// does, the score returned is below minScore and the place means nothing.
TemplateMatch matchTemplateScore(const cv::Mat &image, const cv::Mat &templ,
    double minScore = -std::numeric_limits<double>::infinity(), const FlatColour &flat = {});

// A matrix that views the pixels of an image of Format_ARGB32 without copying them; valid only
// while the image lives and is not changed.
cv::Mat viewOfImage(const QImage &argb32);
