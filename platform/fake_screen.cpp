#include "platform/fake_screen.h"

#include <chrono>
#include <thread>

namespace platform {

FakeScreen::FakeScreen(QImage desktop, QList<QRect> geometries)
    : m_desktop(desktop.convertToFormat(QImage::Format_ARGB32))
    , m_geometries(std::move(geometries))
{
}

void FakeScreen::setDesktop(const QImage &desktop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_desktop = desktop.convertToFormat(QImage::Format_ARGB32);
}

int FakeScreen::grabCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_grabs;
}

QList<QRect> FakeScreen::screenGeometries()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_geometries.isEmpty())
        return m_geometries;
    return {QRect(QPoint(0, 0), m_desktop.size())};
}

void FakeScreen::setGrabDelay(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_grabDelayMs = ms;
}

QImage FakeScreen::grab(const QRect &area)
{
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_grabs;
        delayMs = m_grabDelayMs;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    std::lock_guard<std::mutex> lock(m_mutex);
    const QRect all(QPoint(0, 0), m_desktop.size());
    const QRect r = area.isNull() ? all : area.normalized().intersected(all);
    if (r.isEmpty())
        return QImage();
    return m_desktop.copy(r);
}

} // namespace platform
