#pragma once

#include <QList>
#include <QPoint>
#include <QtGlobal>

#include <memory>

namespace testsupport {

// Counts the button events (and, when asked, the pointer motions) the X server itself
// delivers, whoever sent them: an XRecord context on two connections of its own, read on a
// thread of its own, so it is independent of the program under test and of its event loop.
class ButtonRecorder
{
public:
    struct Event
    {
        bool press;
        int button; // X button; 0 for a motion
        quint32 serverMs; // the server's time of the event
        QPoint root; // where the pointer was on the root window
        bool motion = false;
    };

    ButtonRecorder();
    ~ButtonRecorder();

    // Starts recording, with the pointer's motions when withMotion; false when the RECORD
    // extension is not there.
    bool start(bool withMotion = false);
    // Stops and returns what was recorded since start().
    QList<Event> stop();

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

} // namespace testsupport
