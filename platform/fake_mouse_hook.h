#pragma once

#include "platform/mouse_hook.h"

namespace platform {

// A hook that reports what the test injects, on a clock the test sets.
class FakeMouseHook : public MouseHook
{
public:
    bool install() override;
    bool remove() override;
    bool isInstalled() const override { return m_installed; }
    quint32 currentTime() override { return m_time; }

    void setTime(quint32 time) { m_time = time; }
    // Delivers the event while the hook is installed; false (and nothing delivered) otherwise.
    bool inject(const MouseHookEvent &event);
    // install() answers false while set.
    void setFailInstall(bool fail) { m_failInstall = fail; }
    int installCount() const { return m_installCount; }

private:
    bool m_installed = false;
    bool m_failInstall = false;
    int m_installCount = 0;
    quint32 m_time = 0;
};

} // namespace platform
