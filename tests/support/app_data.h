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

// The test process set up as the main program starts: the registry store in `registryRoot`,
// every report sent to a closed port of this machine, the program's name, fonts and images.
void setUpAsMainProgram(const QString &registryRoot);
// The installed product's device code in the registry store (removed when empty); false when
// it could not be stored.
bool setDeviceCode(const QString &code);

} // namespace testsupport
