#pragma once

#include <QList>
#include <QRect>

typedef struct _XDisplay Display;

namespace testsupport {

// Monitors that RandR shows on the one X screen of the test's server, as on a desktop whose
// screen spans several monitors, for as long as the object lives (on a connection of its own).
class RandrMonitors
{
public:
    explicit RandrMonitors(const QList<QRect> &monitors);
    ~RandrMonitors();
    RandrMonitors(const RandrMonitors &) = delete;
    RandrMonitors &operator=(const RandrMonitors &) = delete;

    bool isSet() const { return m_set; }

private:
    Display *m_dpy = nullptr;
    int m_opcode = 0;
    QList<unsigned long> m_names;
    bool m_set = false;
};

} // namespace testsupport
