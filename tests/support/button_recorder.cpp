/*
 * Records button presses and releases, and optionally pointer motions, as the X server delivers
 * them, using the RECORD extension. start opens two display connections and creates a context for
 * all clients. It hands the data connection to a reader thread, whose blocking enable call feeds
 * onData, and waits until the start-of-data callback marks the session live. stop ends the session
 * and joins the reader before copying the list, so the copy never races an append.
 */
#include "button_recorder.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

struct ButtonRecorder::Session
{
    Display *control = nullptr;
    Display *data = nullptr;
    XRecordContext context = 0;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable started;
    bool live = false;
    QList<Event> events;

    // Runs on the reader thread for each intercepted block; every block is freed at the end,
    // whatever its category.
    static void onData(XPointer self, XRecordInterceptData *d)
    {
        auto *s = reinterpret_cast<Session *>(self);
        if (d->category == XRecordStartOfData) {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->live = true;
            s->started.notify_all();
        } else if (d->category == XRecordFromServer && d->data) {
            const auto *e = reinterpret_cast<const xEvent *>(d->data);
            // Masking with 0x7f clears the bit X sets on events sent with SendEvent, so synthetic
            // events are counted too.
            const int type = e->u.u.type & 0x7f;
            if (type == ButtonPress || type == ButtonRelease || type == MotionNotify) {
                const QPoint root(e->u.keyButtonPointer.rootX, e->u.keyButtonPointer.rootY);
                std::lock_guard<std::mutex> lock(s->mutex);
                if (type == MotionNotify)
                    s->events.append({ false, 0, quint32(e->u.keyButtonPointer.time), root, true });
                else
                    s->events.append(
                        { type == ButtonPress, e->u.u.detail, quint32(e->u.keyButtonPointer.time), root });
            }
        }
        XRecordFreeData(d);
    }

    // Ends the context and waits for the reader; nothing writes to events afterwards.
    void end()
    {
        // Disabling on the control connection makes the blocking enable call on the reader thread
        // return; the sync sends the request now, so the join below does not wait on an unflushed
        // request.
        if (control && context) {
            XRecordDisableContext(control, context);
            XSync(control, False);
        }
        if (reader.joinable())
            reader.join();
        if (control && context)
            XRecordFreeContext(control, context);
        context = 0;
        if (data)
            XCloseDisplay(data);
        data = nullptr;
        if (control)
            XCloseDisplay(control);
        control = nullptr;
    }

    ~Session() { end(); }
};

ButtonRecorder::ButtonRecorder() = default;

ButtonRecorder::~ButtonRecorder() = default;

bool ButtonRecorder::start(bool withMotion)
{
    m_session = std::make_unique<Session>();
    Session &s = *m_session;
    s.control = XOpenDisplay(nullptr);
    s.data = XOpenDisplay(nullptr);
    int major = 0, minor = 0;
    if (!s.control || !s.data || !XRecordQueryVersion(s.control, &major, &minor))
        return false;
    XRecordRange *range = XRecordAllocRange();
    range->device_events.first = ButtonPress;
    // Device events form one contiguous range, so ButtonPress through ButtonRelease covers buttons
    // only, and extending the range to MotionNotify adds motions.
    range->device_events.last = withMotion ? MotionNotify : ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    s.context = XRecordCreateContext(s.control, XRecordFromServerTime, &clients, 1, &range, 1);
    XFree(range);
    if (!s.context)
        return false;
    XSync(s.control, False);
    Session *raw = &s;
    s.reader = std::thread([raw] {
        XRecordEnableContext(raw->data, raw->context, &Session::onData, reinterpret_cast<XPointer>(raw));
    });
    std::unique_lock<std::mutex> lock(s.mutex);
    // False when the reader has not reported start of data within five seconds.
    return s.started.wait_for(lock, std::chrono::seconds(5), [&] { return s.live; });
}

QList<ButtonRecorder::Event> ButtonRecorder::stop()
{
    if (!m_session)
        return {};
    m_session->end();
    const QList<Event> events = m_session->events;
    m_session.reset();
    return events;
}

} // namespace testsupport
