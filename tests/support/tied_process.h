#pragma once

#include <QProcess>

namespace testsupport {

// A program that ends with the test that started it, however the test ends (ctest's timeout
// kills only the test, a crash, SIGTERM): left running, it would go on writing and burning the
// machine under the tests that come next. Start it from the thread that lives as long as the
// test (the kernel ties the child to the thread that forked it).
class TiedProcess : public QProcess
{
public:
    TiedProcess();

protected:
    void setupChildProcess() override;

private:
    qint64 m_parent;
};

} // namespace testsupport
