#pragma once

#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Every diagnostic line written while it lives, as "category: text". Only one may live at a
// time.
class CapturedMessages
{
public:
    CapturedMessages();
    ~CapturedMessages();
    CapturedMessages(const CapturedMessages &) = delete;
    CapturedMessages &operator=(const CapturedMessages &) = delete;

    // The warnings and anything worse.
    QStringList warnings() const;

private:
    QtMessageHandler m_old;
};

} // namespace testsupport
