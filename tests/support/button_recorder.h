#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>

namespace testsupport {

// Counts the button events the X server itself delivers, whoever sent them: an XRecord
// context on two connections of its own, read on a thread of its own, so it is independent of
// the program under test and of its event loop.
class ButtonRecorder
{
public:
    struct Event
    {
        bool press;
        int button; // X button
        quint32 serverMs; // the server's time of the event
    };

    ButtonRecorder();
    ~ButtonRecorder();

    // Starts recording; false when the RECORD extension is not there.
    bool start();
    // Stops and returns what was recorded since start().
    QList<Event> stop();

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

} // namespace testsupport
