#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace testsupport {

// Whether the X server shows a window as the window itself paints it: a grab of the root
// window over the window's rectangle is compared with the window's own grab(), again and again
// until they agree or timeoutMs has passed (the last paint may still be on its way). Pixels the
// window paints translucent (its shadow margin, rounded corners) and a square round the
// pointer are left out, and colours may differ by the rounding of a gradient (2 per channel); `inset` leaves out a further border all round. On a mismatch `why`
// says where, and the two pictures are saved beside each other in the temp folder (the path is
// in `why`).
bool screenShowsWindow(QWidget *window, QString *why = nullptr, int timeoutMs = 5000, int inset = 0);

} // namespace testsupport

// QVERIFY with the mismatch's description.
#define VERIFY_SCREEN_SHOWS(window)                                                                          \
    do {                                                                                                     \
        QString screenWhy_;                                                                                  \
        QVERIFY2(testsupport::screenShowsWindow((window), &screenWhy_), qPrintable(screenWhy_));            \
    } while (false)
