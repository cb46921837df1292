/*
 * Adds RandR monitors to the default root window over a display connection of the object's own,
 * and removes them again on destruction. libXrandr is not used: each RRSetMonitor or
 * RRDeleteMonitor request is built by hand with Xlibint's request macros under the display lock.
 * Monitor i is named by an atom interned from its index. isSet turns true only after every set
 * request has gone through XSync.
 */
#include "randr_monitors.h"

// Xlib has RandR's monitor calls only in libXrandr, whose development files the build does not
// otherwise need; Xlibint's macros stay in this file.
#include <X11/Xlibint.h>
#include <X11/extensions/randrproto.h>

#include <QByteArray>

#include <cstring>

namespace testsupport {

RandrMonitors::RandrMonitors(const QList<QRect> &monitors)
{
    m_dpy = XOpenDisplay(nullptr);
    int firstEvent = 0, firstError = 0;
    // m_opcode is RANDR's major opcode, written into every request's reqType. Without a display or
    // the extension, nothing is sent and isSet stays false.
    if (!m_dpy || !XQueryExtension(m_dpy, "RANDR", &m_opcode, &firstEvent, &firstError))
        return;
    for (int i = 0; i < monitors.size(); ++i) {
        const Atom name
            = XInternAtom(m_dpy, QByteArray("PLENVO-TEST-" + QByteArray::number(i)).constData(), False);
        const QRect &r = monitors[i];
        // The Xlibint request macros refer to a variable called dpy.
        Display *dpy = m_dpy; // the request macros name it so
        LockDisplay(dpy);
        xRRSetMonitorReq *req;
        GetReq(RRSetMonitor, req);
        req->reqType = CARD8(m_opcode);
        req->randrReqType = X_RRSetMonitor;
        req->window = DefaultRootWindow(m_dpy);
        // Fields not set below go out as zero.
        std::memset(&req->monitor, 0, sizeof req->monitor);
        req->monitor.name = name;
        req->monitor.x = INT16(r.x());
        req->monitor.y = INT16(r.y());
        req->monitor.width = CARD16(r.width());
        req->monitor.height = CARD16(r.height());
        // The physical size is a quarter of the pixel size: 1920 x 1080 gives 480 x 270 mm.
        req->monitor.widthInMillimeters = CARD32(r.width() / 4);
        req->monitor.heightInMillimeters = CARD32(r.height() / 4);
        UnlockDisplay(dpy);
        SyncHandle();
        m_names << name;
    }
    // Waits until the server has handled every request, so the monitors exist once the constructor
    // returns.
    XSync(m_dpy, False);
    m_set = true;
}

RandrMonitors::~RandrMonitors()
{
    if (!m_dpy)
        return;
    // Only the names whose set request was sent are listed, so after an early return this loop
    // does nothing and the connection is just closed.
    for (unsigned long name : m_names) {
        Display *dpy = m_dpy;
        LockDisplay(dpy);
        xRRDeleteMonitorReq *req;
        GetReq(RRDeleteMonitor, req);
        req->reqType = CARD8(m_opcode);
        req->randrReqType = X_RRDeleteMonitor;
        req->window = DefaultRootWindow(m_dpy);
        req->name = name;
        UnlockDisplay(dpy);
        SyncHandle();
    }
    // Closing the display flushes the queued delete requests first.
    XCloseDisplay(m_dpy);
}

} // namespace testsupport
