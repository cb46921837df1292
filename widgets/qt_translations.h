#pragma once

#include <QString>

namespace plenvo {

// Loads Qt's own Chinese texts (the standard dialogs' and buttons' "Look in", "Cancel", ...)
// from Qt's translation folder, whatever the system's language: the programs speak Chinese
// throughout. Call once after the QApplication exists and before the first window. A missing
// catalogue is logged and the standard texts stay English. `folder` overrides Qt's own folder.
bool installQtTranslations(const QString &folder = QString());

} // namespace plenvo
