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
    int grabCount() const;

    QList<QRect> screenGeometries() override;
    QImage grab(const QRect &area = QRect()) override;

private:
    mutable std::mutex m_mutex;
    QImage m_desktop;
    QList<QRect> m_geometries;
    int m_grabs = 0;
};

} // namespace platform
