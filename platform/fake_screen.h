#pragma once

#include "platform/screen.h"

#include <mutex>

namespace platform {

// A desktop made of one picture that the test paints.
class FakeScreen : public Screen
{
public:
    explicit FakeScreen(QImage desktop = QImage(), QList<QRect> geometries = {});

    void setDesktop(const QImage &desktop);
    // The grabs begun so far.
    int grabCount() const;
    // Every grab takes this long before it reads the desktop (a slow search), whatever happens
    // meanwhile.
    void setGrabDelay(int ms);

    QList<QRect> screenGeometries() override;
    QImage grab(const QRect &area = QRect()) override;

private:
    mutable std::mutex m_mutex;
    QImage m_desktop;
    QList<QRect> m_geometries;
    int m_grabs = 0;
    int m_grabDelayMs = 0;
};

} // namespace platform
