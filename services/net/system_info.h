#pragma once

#include <QByteArray>
#include <QString>

namespace MyDefine {

// The system's product name with its edition in Chinese, a blank and the release name, from
// /etc/os-release (NAME and VERSION_ID, then VERSION_CODENAME). Missing parts are empty, so a
// system without a release name gives a text ending in a blank.
QString systemInfo();
// The same from the text of an os-release file.
QString systemInfoFromOsRelease(const QByteArray &osRelease);

// Replaces an edition word at the end of a product name ("Pro", "Home", ...) by its Chinese
// name; any other last word leaves the name as it is.
QString windowsEditionName(const QString &productName);

// The processor's model name from /proc/cpuinfo (empty when unknown).
QString processorName();
QString processorNameFromCpuinfo(const QByteArray &cpuinfo);

} // namespace MyDefine
