/*
 * Logs each requested power action under a mutex and answers with the test's chosen result. A test
 * thread can change that answer or read the log while other threads perform actions.
 */
#include "platform/fake_power.h"

namespace platform {

FakePower::FakePower(bool result)
    : m_result(result)
{
}

bool FakePower::perform(PowerAction action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actions.append(action);
    return m_result;
}

void FakePower::setResult(bool result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
}

QList<PowerAction> FakePower::actions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_actions;
}

} // namespace platform
