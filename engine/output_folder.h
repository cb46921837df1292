#pragma once

#include <QString>

// The folder new recordings and new macros go to (the settings record's output folder). No
// path is ever built from a folder that is not set, was refused as too long or is gone: "" +
// "/" + name would land in the root folder. The user is told what to do instead.
namespace outputfolder {

enum class Fault {
    None,
    NotSet,
    TooLong, // the default folder did not fit the settings field, or a new file's path its list
    Missing,
    NotWritable,
};

// The folder chosen when none is: "Tavrin鼠标连点器" in the application data folder.
QString defaultFolder();
// Whether a folder fits the settings record's output folder field (199 bytes of UTF-8).
bool fitsField(const QString &folder);

// What keeps new files out of folder, the output folder as stored. An empty one was refused as
// too long when the default folder does not fit the field (the start leaves it empty then).
Fault check(const QString &folder);
// What the user is told: what is wrong and what to do. Empty for Fault::None.
QString text(Fault fault);
// text(check(folder)): empty when new files can be made in folder.
QString problem(const QString &folder);

} // namespace outputfolder
