#include "app_data.h"

#include <QDir>
#include <QStandardPaths>

namespace testsupport {

TempAppData::TempAppData()
    : m_oldXdg(qgetenv("XDG_DATA_HOME"))
    , m_hadXdg(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    QDir().mkpath(appDataPath());
}

TempAppData::~TempAppData()
{
    if (m_hadXdg)
        qputenv("XDG_DATA_HOME", m_oldXdg);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString TempAppData::appDataPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace testsupport
