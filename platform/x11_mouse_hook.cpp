#include "platform/x11_mouse_hook.h"
#include "platform/x11_xinerama.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <poll.h>

#include <vector>

Q_LOGGING_CATEGORY(lcHook, "plenvo.platform.hook", QtInfoMsg)

namespace platform {

namespace {

// The server only hands recorded data on when it flushes its clients; a round trip on the
// control connection makes it do so, else events may wait for seconds.
constexpr int kSyncIntervalMs = 5;
// Bound on waiting for the server to confirm that recording started or ended.
constexpr int kHandshakeMs = 2000;

bool waitReadable(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, timeoutMs) > 0;
}

} // namespace

// One installed hook: the two connections and the record context. Removing the hook ends it.
class X11MouseHook::Session
{
public:
    explicit Session(X11MouseHook *owner)
        : m_owner(owner)
    {
    }
    ~Session() { close(); }

    bool open()
    {
        m_control = XOpenDisplay(nullptr);
        m_data = XOpenDisplay(nullptr);
        if (!m_control || !m_data) {
            qCWarning(lcHook) << "cannot open the X display" << qgetenv("DISPLAY");
            return false;
        }
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(m_control, &major, &minor)) {
            qCWarning(lcHook) << "the X server has no RECORD extension: mouse input cannot be recorded";
            return false;
        }
        m_screens = xineramaScreens(m_control);
        XRecordRange *range = XRecordAllocRange();
        if (!range)
            return false;
        range->device_events.first = ButtonPress;
        range->device_events.last = MotionNotify;
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(m_control, False);
        if (!m_context) {
            qCWarning(lcHook) << "cannot create a record context";
            return false;
        }
        if (!XRecordEnableContextAsync(
                m_data, m_context, &Session::intercept, reinterpret_cast<XPointer>(this))) {
            qCWarning(lcHook) << "cannot enable the record context";
            return false;
        }
        XFlush(m_data);
        // Events from the moment install() returns must be seen: wait until the server says
        // that recording runs.
        if (!pumpUntil(&m_started)) {
            qCWarning(lcHook) << "the X server did not start recording";
            return false;
        }
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_data), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { pumpAndDeliver(); });
        m_syncTimer.setTimerType(Qt::PreciseTimer);
        m_syncTimer.setInterval(kSyncIntervalMs);
        QObject::connect(&m_syncTimer, &QTimer::timeout, [this] {
            XSync(m_control, False);
            pumpAndDeliver();
        });
        m_syncTimer.start();
        return true;
    }

    // Delivers what happened up to now, then ends recording.
    void end()
    {
        if (!m_context)
            return;
        m_syncTimer.stop();
        m_notifier.reset();
        XSync(m_control, False);
        pumpAndDeliver();
        if (m_started && !m_ended) {
            XRecordDisableContext(m_control, m_context);
            XSync(m_control, False);
            if (!pumpUntil(&m_ended))
                qCWarning(lcHook) << "the X server did not confirm the end of recording";
        }
        deliverPending();
    }

private:
    void close()
    {
        m_syncTimer.stop();
        m_notifier.reset();
        if (m_context && m_control) {
            XRecordFreeContext(m_control, m_context);
            XSync(m_control, False);
        }
        m_context = 0;
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
        m_data = m_control = nullptr;
    }

    // Reads what the data connection holds; the intercept callback runs for each reply.
    void pump() { XRecordProcessReplies(m_data); }

    bool pumpUntil(const bool *flag)
    {
        QDeadlineTimer deadline(kHandshakeMs);
        pump();
        while (!*flag && !deadline.hasExpired()) {
            if (waitReadable(ConnectionNumber(m_data), int(qMax<qint64>(1, deadline.remainingTime()))))
                pump();
        }
        return *flag;
    }

    // Events are handed on outside the Xlib callback, so a receiver may do anything,
    // removing the hook included.
    void pumpAndDeliver()
    {
        pump();
        deliverPending();
    }

    void deliverPending()
    {
        std::vector<MouseHookEvent> events;
        events.swap(m_pending);
        for (const MouseHookEvent &e : events)
            m_owner->deliver(e);
    }

    static void intercept(XPointer closure, XRecordInterceptData *data)
    {
        auto *self = reinterpret_cast<Session *>(closure);
        switch (data->category) {
        case XRecordStartOfData: self->m_started = true; break;
        case XRecordEndOfData: self->m_ended = true; break;
        case XRecordFromServer:
            if (data->data_len * 4 >= sizeof(xEvent)) {
                const auto *ev = reinterpret_cast<const xEvent *>(data->data);
                const QPoint recorded(ev->u.keyButtonPointer.rootX, ev->u.keyButtonPointer.rootY);
                const auto event = X11MouseHook::fromCoreEvent(ev->u.u.type & 0x7f, ev->u.u.detail,
                    X11MouseHook::desktopPosition(recorded, self->m_screens),
                    quint32(ev->u.keyButtonPointer.time));
                if (event)
                    self->m_pending.push_back(*event);
            }
            break;
        default: break;
        }
        XRecordFreeData(data);
    }

    X11MouseHook *m_owner;
    Display *m_control = nullptr;
    Display *m_data = nullptr;
    XRecordContext m_context = 0;
    QList<QRect> m_screens; // of a Xinerama desktop
    bool m_started = false;
    bool m_ended = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_syncTimer;
    std::vector<MouseHookEvent> m_pending;
};

X11MouseHook::X11MouseHook() = default;

X11MouseHook::~X11MouseHook()
{
    // At exit the receivers may be gone already.
    setSink(nullptr);
    remove();
    if (m_clockDisplay)
        XCloseDisplay(m_clockDisplay);
}

bool X11MouseHook::install()
{
    if (m_session)
        return true;
    auto session = std::make_unique<Session>(this);
    if (!session->open())
        return false;
    m_session = std::move(session);
    return true;
}

bool X11MouseHook::remove()
{
    if (!m_session)
        return true;
    // The session leaves this object before it hands its last events on, so a receiver that
    // asks whether the hook is installed already hears no.
    std::unique_ptr<Session> session = std::move(m_session);
    session->end();
    return true;
}

bool X11MouseHook::isInstalled() const
{
    return m_session != nullptr;
}

quint32 X11MouseHook::currentTime()
{
    if (!m_clockDisplay) {
        m_clockDisplay = XOpenDisplay(nullptr);
        if (!m_clockDisplay)
            return 0;
        XSetWindowAttributes attrs;
        attrs.event_mask = PropertyChangeMask;
        m_clockWindow = XCreateWindow(m_clockDisplay, DefaultRootWindow(m_clockDisplay), -10, -10, 1, 1, 0, 0,
            InputOnly, CopyFromParent, CWEventMask, &attrs);
    }
    // A zero-length append changes nothing but still reports the server's time.
    const Atom atom = XInternAtom(m_clockDisplay, "PLENVO_CLOCK", False);
    XChangeProperty(m_clockDisplay, m_clockWindow, atom, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    XWindowEvent(m_clockDisplay, m_clockWindow, PropertyChangeMask, &ev);
    return quint32(ev.xproperty.time);
}

QPoint X11MouseHook::desktopPosition(QPoint recorded, const QList<QRect> &screens)
{
    if (screens.size() < 2)
        return recorded;
    // The X screens do not overlap, so neither do their places moved by their own offset:
    // one screen at most can have sent the position.
    const QPoint first = screens.first().topLeft();
    for (const QRect &screen : screens) {
        const QPoint sent = recorded - (screen.topLeft() - first);
        if (screen.contains(sent))
            return sent;
    }
    return recorded;
}

std::optional<MouseHookEvent> X11MouseHook::fromCoreEvent(int type, int detail, QPoint root, quint32 time)
{
    MouseHookEvent e;
    e.pos = root;
    e.time = time;
    if (type == MotionNotify) {
        e.type = MouseHookEvent::Move;
        return e;
    }
    if (type != ButtonPress && type != ButtonRelease)
        return std::nullopt;
    switch (detail) {
    case 1: e.button = MouseButton::Left; break;
    case 2: e.button = MouseButton::Middle; break;
    case 3: e.button = MouseButton::Right; break;
    case 4:
    case 5:
        // A notch is a press and a release of the same button: the press is the turn.
        if (type == ButtonRelease)
            return std::nullopt;
        e.type = MouseHookEvent::Wheel;
        e.wheelDelta = detail == 4 ? 120 : -120;
        return e;
    default: return std::nullopt;
    }
    e.type = type == ButtonPress ? MouseHookEvent::Press : MouseHookEvent::Release;
    return e;
}

} // namespace platform
