/*
 * Supplies the default installation source, which reads the product and uninstall registry keys,
 * the computed device code and the system text. The source is kept in one process-wide holder that
 * is built on first use, and tests can swap it out.
 */
#include "product_source.h"

#include "device_code.h"
#include "system_info.h"

#include "platform/instance.h"
#include "platform/registry_settings.h"

namespace net {

namespace {

// The keys the installer writes, opened anew on every read.
class RegistryProductSource : public ProductSource
{
public:
    QString productValue(const QString &name) override
    {
        // A new settings object is made on each call, so a value the installer changes later shows
        // up on the next read.
        return platform::RegistrySettings(platform::kProductKeyPath).text(name);
    }
    QString uninstallValue(const QString &name) override
    {
        return platform::RegistrySettings(platform::kUninstallEntryPath).text(name);
    }
    QString deviceCode() override { return DeviceCode(); }
    QString systemInfo() override { return MyDefine::systemInfo(); }
};

platform::Instance<ProductSource> &holder()
{
    // This is a function-local static, so the holder is built on the first call and the language
    // makes that construction thread-safe. The factory is the registry source.
    static platform::Instance<ProductSource> instance(
        [] { return std::make_unique<RegistryProductSource>(); });
    return instance;
}

} // namespace

ProductSource &productSource()
{
    return holder().get();
}

std::unique_ptr<ProductSource> setProductSource(std::unique_ptr<ProductSource> replacement)
{
    // Hands the caller whatever the holder's replace returns.
    return holder().replace(std::move(replacement));
}

} // namespace net
