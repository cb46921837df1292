#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whether an installed program can start here: the libraries its dynamic loader cannot find,
// and the Debian packages that bring them.
namespace installer {

// The libraries the loader's trace of a program names as "not found", in trace order, each once.
QStringList missingInLoaderTrace(const QByteArray &trace);

// The libraries program needs that the loader cannot find (through ldd). Empty when all
// resolve, when the program is no dynamic executable, or when ldd is not there to ask.
QStringList missingLibraries(const QString &program);

// The Debian package that brings a library, by its soname; empty when the table does not know.
QString debianPackageFor(const QString &soname);

// The failure text naming the missing libraries and the packages to install.
QString missingLibrariesMessage(const QStringList &sonames);

} // namespace installer
