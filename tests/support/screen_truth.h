#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace testsupport {

// Whether the X server shows a window as it must look: a grab of the root window over the
// window's whole rectangle, margins included, is compared with what must be there, again and
// again until they agree or timeoutMs has passed (the last paint may still be on its way).
// What must be there is built from this process's windows as the X server stacks them, bottom
// first, each within its X shape: its own grab() laid over what lies under it (its translucent
// pixels blended while a compositor runs; with none, those at least half opaque shown as they
// are and fainter ones blended), and under them all the desk: the screen as it was
// where no window of this process lay when one of them was about to be shown. So where a window
// is cut away, what lies beneath must show; where it paints translucent, the blend; a black
// band, a shadow drawn black or a window that does not show fails. A square round the pointer
// is left out, and colours may differ by rounding (3 per channel, 24 in a translucent
// window); `inset` leaves out a further border all round. On a mismatch `why` says where, and
// the expected and the shown picture are saved beside each other in the temp folder (the path
// is in `why`). With PLENVO_SCREENSHOT_DIR set, each matching picture of the screen is kept
// there.
bool screenShowsWindow(QWidget *window, QString *why = nullptr, int timeoutMs = 5000, int inset = 0);

} // namespace testsupport

// QVERIFY with the mismatch's description.
#define VERIFY_SCREEN_SHOWS(window)                                                                          \
    do {                                                                                                     \
        QString screenWhy_;                                                                                  \
        QVERIFY2(testsupport::screenShowsWindow((window), &screenWhy_), qPrintable(screenWhy_));             \
    } while (false)
