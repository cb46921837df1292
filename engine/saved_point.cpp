/*
 * One mutex guards a process-wide point; each function holds it for its whole read or write.
 */
#include "engine/saved_point.h"

#include <mutex>

namespace {
std::mutex g_mutex;
QPoint g_point;
} // namespace

QPoint savedPoint()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_point;
}

void setSavedPoint(QPoint point)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_point = point;
}
