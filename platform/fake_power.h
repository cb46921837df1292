#pragma once

#include "platform/power.h"

#include <QList>

#include <mutex>

namespace platform {

// Records what it was asked to do and answers with a result the test chose.
class FakePower : public Power
{
public:
    explicit FakePower(bool result = true);

    bool perform(PowerAction action) override;

    void setResult(bool result);
    QList<PowerAction> actions() const;

private:
    mutable std::mutex m_mutex;
    bool m_result;
    QList<PowerAction> m_actions;
};

} // namespace platform
