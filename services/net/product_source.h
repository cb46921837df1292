#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace net {

// What the requests read about this installation: values of the product key and of the
// uninstall entry that the installer writes, the computed device code and the system
// information text. Read anew on every call where the requests say so.
class ProductSource
{
public:
    virtual ~ProductSource() = default;
    // A value of the product key; empty when missing.
    virtual QString productValue(const QString &name) = 0;
    // A value of the product's uninstall entry; empty when missing.
    virtual QString uninstallValue(const QString &name) = 0;
    virtual QString deviceCode() = 0;
    virtual QString systemInfo() = 0;
};

// Fixed values; also what tests install.
class FixedProductSource : public ProductSource
{
public:
    QMap<QString, QString> product;
    QMap<QString, QString> uninstall;
    QString device;
    QString system;

    QString productValue(const QString &name) override { return product.value(name); }
    QString uninstallValue(const QString &name) override { return uninstall.value(name); }
    QString deviceCode() override { return device; }
    QString systemInfo() override { return system; }
};

// The process-wide source; by default the registry store, the device code and the system's
// release.
// Safe to call from any thread; replace it only while no request runs.
ProductSource &productSource();
std::unique_ptr<ProductSource> setProductSource(std::unique_ptr<ProductSource> replacement);

} // namespace net
