#pragma once

#include <QProcess>
#include <QString>

#include <functional>

namespace testsupport {

// What a save run under a file size limit reported.
struct LimitedSave
{
    bool finished = false; // the child ran the save and reported back
    bool saved = false; // what the save returned
    QString error; // the reason it gave, if any
};

// Runs save in a forked child whose files may not grow past limitBytes (RLIMIT_FSIZE, with
// SIGXFSZ ignored as the programs ignore it, so a write past it fails with EFBIG): a short file
// system that holds for root as well. save returns whether it saved and may name why not.
LimitedSave saveUnderFileSizeLimit(qint64 limitBytes, const std::function<bool(QString *error)> &save);

// A program started under a file size limit (RLIMIT_FSIZE) with SIGXFSZ at its default action,
// which ends the program unless the program ignores the signal itself. limitBytes < 0: none.
class SizeLimitedProcess : public QProcess
{
public:
    explicit SizeLimitedProcess(qint64 limitBytes = -1)
        : m_limit(limitBytes)
    {
    }
    void setFileSizeLimit(qint64 limitBytes) { m_limit = limitBytes; }

protected:
    void setupChildProcess() override;

private:
    qint64 m_limit;
};

} // namespace testsupport
