// Test helper: reads and writes the registry store from a process of its own, so a test sees
// what another program would (the store location comes from PLENVO_REGISTRY_ROOT).
// usage: registry_tool set <key> <name> <type> <data>   type: sz expand_sz dword qword binary
//                                                        (hex) multi_sz ("|" between items)
//        registry_tool get <key> <name>                  prints "<REG_TYPE> <data>" or "missing"
//        registry_tool write <key> <prefix> <count>      <prefix>0.. each in a write of its own,
//                                                        going on past a failed write; prints
//                                                        "failed <name>: <why>" for each
//        registry_tool hold                              takes the store's lock of
//                                                        HKEY_LOCAL_MACHINE, prints "holding"
//                                                        and keeps it until killed
//        registry_tool devicecode                        prints the device code
// Exit status 0 on success, 1 when a write failed, 2 on bad usage.
#include "platform/registry_settings.h"
#include "services/net/device_code.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

using platform::RegistrySettings;
using platform::RegType;

namespace {

QString dataText(const platform::RegValue &v)
{
    switch (v.type) {
    case RegType::Binary: return QString::fromLatin1(v.data.toByteArray().toHex());
    case RegType::MultiSz: return v.data.toStringList().join(QLatin1Char('|'));
    default: return v.data.toString();
    }
}

const QMap<QString, QPair<RegType, QString>> &types()
{
    static const QMap<QString, QPair<RegType, QString>> t {
        { "sz", { RegType::Sz, "REG_SZ" } },
        { "expand_sz", { RegType::ExpandSz, "REG_EXPAND_SZ" } },
        { "dword", { RegType::Dword, "REG_DWORD" } },
        { "qword", { RegType::Qword, "REG_QWORD" } },
        { "binary", { RegType::Binary, "REG_BINARY" } },
        { "multi_sz", { RegType::MultiSz, "REG_MULTI_SZ" } },
    };
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    QTextStream out(stdout);
    if (a.value(0) == "devicecode" && a.size() == 1) {
        out << DeviceCode() << '\n';
        return 0;
    }
    if (a.value(0) == "get" && a.size() == 3) {
        RegistrySettings key(a[1]);
        const auto v = key.typedValue(a[2]);
        if (!v) {
            out << "missing\n";
            return 0;
        }
        for (const auto &t : types()) {
            if (t.first == v->type)
                out << t.second << ' ' << dataText(*v) << '\n';
        }
        return 0;
    }
    if (a.value(0) == "set" && a.size() == 5 && types().contains(a[3])) {
        RegistrySettings key(a[1]);
        const RegType type = types().value(a[3]).first;
        QVariant data = a[4];
        if (type == RegType::Binary)
            data = QByteArray::fromHex(a[4].toLatin1());
        else if (type == RegType::MultiSz)
            data = a[4].split(QLatin1Char('|'));
        key.setValue(a[2], type, data);
        return key.sync() ? 0 : 1;
    }
    if (a.value(0) == "hold" && a.size() == 1) {
        platform::registryStoreForWriting(platform::RegHive::LocalMachine)
            .modify(platform::RegHive::LocalMachine, [&out](platform::RegHiveData &) {
                out << "holding" << Qt::endl;
                for (;;)
                    ::pause();
            });
        return 1;
    }
    if (a.value(0) == "write" && a.size() == 4) {
        platform::RegHive hive;
        QString path;
        if (!platform::regSplitPath(a[1], platform::RegView::Wow32, &hive, &path))
            return 2;
        for (int i = 0; i < a[3].toInt(); ++i) {
            const QString name = a[2] + QString::number(i);
            // Through the store, as RegistrySettings::sync writes: a settings object would try
            // a failed change again when it goes, a second wait for the lock and a second report.
            QString error;
            const bool written = platform::registryStoreForWriting(hive).modify(
                hive,
                [&](platform::RegHiveData &data) {
                    platform::regEnsureKey(data, path)
                        .values.insert(platform::regFold(name), { name, RegType::Dword, quint32(i) });
                },
                &error);
            if (!written)
                out << "failed " << name << ": " << error << '\n';
        }
        return 0;
    }
    return 2;
}
