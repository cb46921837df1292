#pragma once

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
// SIGXFSZ ignored, so a write past it fails with EFBIG): a short file system that holds for
// root as well. save returns whether it saved and may name why not.
LimitedSave saveUnderFileSizeLimit(qint64 limitBytes, const std::function<bool(QString *error)> &save);

} // namespace testsupport
