#pragma once

#include "platform/screen.h"

namespace platform {

// Reads the root window through the calling thread's own X connection, so any thread can grab.
class X11Screen : public Screen
{
public:
    QList<QRect> screenGeometries() override;
    QImage grab(const QRect &area = QRect()) override;
    QRgb shownColour(QRgb c) override;
    bool blendsWindows() override;
    void setWindowShape(quintptr window, const QRegion &shape) override;
};

} // namespace platform
