#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Points QStandardPaths' application-data folder at a fresh temporary folder for the life of
// the object (through XDG_DATA_HOME), and back afterwards.
class TempAppData
{
public:
    TempAppData();
    ~TempAppData();

    bool isValid() const { return m_dir.isValid(); }
    // The folder QStandardPaths::AppDataLocation now names (created).
    QString appDataPath() const;
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldXdg;
    bool m_hadXdg = false;
};

} // namespace testsupport
