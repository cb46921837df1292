/*
 * Serves grabs from one ARGB32 image held under a mutex, optionally slowed by a delay and reduced
 * to a 15- or 16-bit depth. setDepth picks the bits per channel, shown() passes each channel
 * through that many bits, and both grab() and shownColour() apply it. Without given geometries,
 * the whole image counts as one screen.
 */
#include "platform/fake_screen.h"

#include "platform/channel_bits.h"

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

void FakeScreen::setDepth(int depth)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Example: depth 16 gives 5-6-5 bits, depth 15 gives 5-5-5, and any other depth gives 8-8-8;
    // blue always follows red.
    m_bits[0] = m_bits[2] = depth == 15 || depth == 16 ? 5 : 8;
    m_bits[1] = depth == 16 ? 6 : m_bits[0];
}

QRgb FakeScreen::shownColour(QRgb c)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return shown(c);
}

QRgb FakeScreen::shown(QRgb c) const
{
    const int in[3] = { qRed(c), qGreen(c), qBlue(c) };
    int out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = int(channelValue(channelLevel(unsigned(in[i]), m_bits[i]), m_bits[i]));
    return qRgb(out[0], out[1], out[2]);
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
    // The delay is read under the lock but slept outside it, so other calls such as setDesktop or
    // grabCount proceed during a slow grab. The grab then reads the desktop as it is after the
    // delay.
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_grabs;
        delayMs = m_grabDelayMs;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    std::lock_guard<std::mutex> lock(m_mutex);
    const QRect all(QPoint(0, 0), m_desktop.size());
    // A null area means the whole desktop. Otherwise the area is normalized and clipped to the
    // desktop, so an area lying wholly outside gives an empty rectangle and a null image.
    const QRect r = area.isNull() ? all : area.normalized().intersected(all);
    if (r.isEmpty())
        return QImage();
    QImage out = m_desktop.copy(r);
    // At full depth the copy is returned unchanged; the per-pixel pass runs only when some channel
    // has fewer than 8 bits.
    if (m_bits[0] < 8 || m_bits[1] < 8 || m_bits[2] < 8) {
        for (int y = 0; y < out.height(); ++y) {
            // Reading scanlines as QRgb relies on m_desktop always having been converted to
            // ARGB32, in both the constructor and setDesktop.
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                line[x] = shown(line[x]);
        }
    }
    return out;
}

} // namespace platform
