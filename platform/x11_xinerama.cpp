/*
 * Asks the X server's Xinerama extension, through requests built by hand, which rectangles of the
 * desktop belong to separate X screens. xineramaScreens looks up the extension's opcode, then
 * queryScreens sends one QueryScreens request and reads back its rectangles, and screenSize asks
 * each screen's own size with a PanoramiX GetScreenSize request. Each request holds the display
 * lock from building the request until its reply has been read.
 */
#include "platform/x11_xinerama.h"

// The requests are written here rather than through libXinerama, whose development files the
// build does not otherwise need. Xlibint's macros stay in this file.
#include <X11/Xlibint.h>
#include <X11/extensions/panoramiXproto.h>

namespace platform {

namespace {

bool queryScreens(Display *dpy, int opcode, QList<QRect> *out)
{
    LockDisplay(dpy);
    xXineramaQueryScreensReq *req;
    GetReq(XineramaQueryScreens, req);
    req->reqType = CARD8(opcode);
    req->panoramiXReqType = X_XineramaQueryScreens;
    xXineramaQueryScreensReply rep;
    // Passing 0 extra words and no discard leaves the screen records that follow the reply in the
    // buffer, where _XRead takes them one at a time.
    const bool ok = _XReply(dpy, reinterpret_cast<xReply *>(&rep), 0, xFalse);
    if (ok) {
        for (CARD32 i = 0; i < rep.number; ++i) {
            xXineramaScreenInfo s;
            _XRead(dpy, reinterpret_cast<char *>(&s), sz_XineramaScreenInfo);
            out->append(QRect(s.x_org, s.y_org, s.width, s.height));
        }
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return ok;
}

QSize screenSize(Display *dpy, int opcode, int screen)
{
    LockDisplay(dpy);
    xPanoramiXGetScreenSizeReq *req;
    GetReq(PanoramiXGetScreenSize, req);
    req->reqType = CARD8(opcode);
    req->panoramiXReqType = X_PanoramiXGetScreenSize;
    req->window = DefaultRootWindow(dpy);
    req->screen = CARD32(screen);
    xPanoramiXGetScreenSizeReply rep;
    // This reply carries nothing after it, so any surplus is discarded.
    const bool ok = _XReply(dpy, reinterpret_cast<xReply *>(&rep), 0, xTrue);
    UnlockDisplay(dpy);
    SyncHandle();
    return ok ? QSize(int(rep.width), int(rep.height)) : QSize();
}

} // namespace

QList<QRect> xineramaScreens(Display *dpy)
{
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!dpy || !XQueryExtension(dpy, "XINERAMA", &opcode, &firstEvent, &firstError))
        return {};
    QList<QRect> screens;
    if (!queryScreens(dpy, opcode, &screens) || screens.size() < 2)
        return {};
    // Where RandR splits one screen into monitors, the sizes disagree: for two 1920 x 1080
    // monitors side by side, a rectangle is 1920 x 1080 but the size asked is 3840 x 1080, so the
    // whole list is dropped.
    for (int i = 0; i < screens.size(); ++i)
        if (screenSize(dpy, opcode, i) != screens[i].size())
            return {};
    return screens;
}

} // namespace platform
