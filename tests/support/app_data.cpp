/*
 * Test helpers that redirect the application-data folder to a temporary one, set the test process
 * up like the main program and write the device code into the registry store.
 */
#include "app_data.h"

#include "platform/registry_settings.h"
#include "widgets/gui_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace testsupport {

// Both the old value and whether it was set are kept, so an unset variable is unset again
// afterwards rather than left empty.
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

void setUpAsMainProgram(const QString &registryRoot)
{
    qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(registryRoot));
    for (const char *name : { "PLENVO_ACCOUNT_URL", "PLENVO_PROMOTION_URL", "PLENVO_STATISTICS_URL" })
        qputenv(name, "http://127.0.0.1:9");
    QCoreApplication::setApplicationName(QStringLiteral("Plenvo"));
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
}

bool setDeviceCode(const QString &code)
{
    platform::RegistrySettings product(platform::kProductKeyPath);
    // An empty code removes the value instead of storing an empty one; sync's result tells whether
    // the change reached the store.
    if (code.isEmpty())
        product.remove(QStringLiteral("deviceCode"));
    else
        product.setValue(QStringLiteral("deviceCode"), code);
    return product.sync();
}

} // namespace testsupport
