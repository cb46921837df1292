#pragma once

#include "platform/shell.h"

#include <QList>

#include <mutex>

namespace platform {

// Records the URLs it was handed instead of opening them; answers with the test's result.
class FakeShell : public Shell
{
public:
    explicit FakeShell(bool result = true);

    void setResult(bool result);
    QList<QUrl> opened() const;

protected:
    bool launch(const QUrl &url) override;

private:
    mutable std::mutex m_mutex;
    bool m_result;
    QList<QUrl> m_opened;
};

} // namespace platform
