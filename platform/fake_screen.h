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
    // Shows the desktop as an X server of that depth would: 16 (5-6-5 bits), 15 (5-5-5) or 24
    // and more (as painted). Grabs and shownColour() read it as an Xvfb of that depth does.
    void setDepth(int depth);
    // The grabs begun so far.
    int grabCount() const;
    // Every grab takes this long before it reads the desktop (a slow search), whatever happens
    // meanwhile.
    void setGrabDelay(int ms);

    QList<QRect> screenGeometries() override;
    QImage grab(const QRect &area = QRect()) override;
    QRgb shownColour(QRgb c) override;

private:
    QRgb shown(QRgb c) const;

    mutable std::mutex m_mutex;
    QImage m_desktop;
    QList<QRect> m_geometries;
    int m_grabs = 0;
    int m_bits[3] = { 8, 8, 8 };
    int m_grabDelayMs = 0;
};

} // namespace platform
