#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Holder of one process-wide backend: created on first use, replaceable by tests.
template <class Interface>
class Instance
{
public:
    explicit Instance(std::function<std::unique_ptr<Interface>()> makeDefault)
        : m_makeDefault(std::move(makeDefault))
    {
    }

    Interface &get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_current)
            m_current = m_makeDefault();
        return *m_current;
    }

    std::unique_ptr<Interface> replace(std::unique_ptr<Interface> replacement)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<Interface> old = std::move(m_current);
        m_current = std::move(replacement);
        return old;
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<Interface> m_current;
    std::function<std::unique_ptr<Interface>()> m_makeDefault;
};

} // namespace platform
