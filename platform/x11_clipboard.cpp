#include "platform/x11_clipboard.h"

#include "platform/gui_thread.h"
#include "platform/x11_display.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>
#include <QX11Info>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcClipboard, "plenvo.platform.clipboard", QtInfoMsg)

namespace platform {

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

} // namespace

class X11Clipboard::Filter : public QAbstractNativeEventFilter
{
public:
    explicit Filter(X11Clipboard *owner)
        : m_owner(owner)
    {
        xcb_connection_t *c = QX11Info::connection();
        m_clipboard = internAtom(c, "CLIPBOARD");
        m_targets = internAtom(c, "TARGETS");
        m_timestamp = internAtom(c, "TIMESTAMP");
        m_multiple = internAtom(c, "MULTIPLE");
    }

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        auto *req = reinterpret_cast<xcb_selection_request_event_t *>(ev);
        // A requester first asks which targets we offer; only a request for the data counts.
        if (req->selection == m_clipboard && req->target != m_targets && req->target != m_timestamp
            && req->target != m_multiple)
            m_owner->noteFetched(req->requestor);
        return false;
    }

private:
    X11Clipboard *m_owner;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_timestamp = XCB_ATOM_NONE;
    xcb_atom_t m_multiple = XCB_ATOM_NONE;
};

X11Clipboard::X11Clipboard()
{
    runOnGui([this] {
        if (!QX11Info::isPlatformX11())
            return 0;
        m_clientMask = xcb_get_setup(QX11Info::connection())->resource_id_mask;
        m_filter = new Filter(this);
        QCoreApplication::instance()->installNativeEventFilter(m_filter);
        return 0;
    });
}

X11Clipboard::~X11Clipboard()
{
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter);
    delete m_filter;
}

QString X11Clipboard::text()
{
    return runOnGui([] { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); });
}

quint64 X11Clipboard::setText(const QString &text)
{
    return offer(text, 0);
}

quint64 X11Clipboard::offerForPaste(const QString &text)
{
    return offer(text, focusClient());
}

quint64 X11Clipboard::offer(const QString &text, quint32 targetClient)
{
    const quint64 serial = ++m_serial;
    {
        // Set before the text is out: a clipboard manager asks the moment it changes.
        std::lock_guard<std::mutex> lock(m_targetMutex);
        m_targetSerial = serial;
        m_targetClient = targetClient;
    }
    const bool offered = runOnGui([&text] {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        return true;
    });
    return offered ? serial : 0;
}

void X11Clipboard::setTextLater(const QString &text)
{
    ++m_serial;
    postToGui([text] { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); });
}

quint32 X11Clipboard::focusClient() const
{
    Display *dpy = threadDisplay();
    if (!dpy || !m_clientMask)
        return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const Window root = DefaultRootWindow(dpy);
    if (focus == PointerRoot) {
        // Keys go to the window under the pointer: its deepest window names the client.
        focus = root;
        for (Window w = root; w != None;) {
            Window r = None, child = None;
            int rx, ry, wx, wy;
            unsigned mask;
            if (!XQueryPointer(dpy, w, &r, &child, &rx, &ry, &wx, &wy, &mask))
                break;
            if (child != None)
                focus = child;
            w = child;
        }
    }
    if (focus == None || focus == root)
        return 0;
    return quint32(focus) & ~m_clientMask;
}

void X11Clipboard::noteFetched(quint32 requestor)
{
    const quint64 serial = m_serial.load();
    {
        std::lock_guard<std::mutex> lock(m_targetMutex);
        if (m_targetSerial == serial && m_targetClient && (requestor & ~m_clientMask) != m_targetClient)
            return; // not the paste target: a clipboard manager or another reader
    }
    m_fetched.store(serial);
}

bool X11Clipboard::fetchedSince(quint64 serial) const
{
    return m_fetched.load() >= serial;
}

bool X11Clipboard::waitFetched(quint64 serial, int capMs)
{
    QDeadlineTimer deadline(capMs);
    const bool gui = onGuiThread();
    while (!fetchedSince(serial)) {
        if (deadline.hasExpired() || QThread::currentThread()->isInterruptionRequested())
            return false;
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2); // we must answer the request
        else
            QThread::msleep(1);
    }
    return true;
}

} // namespace platform
