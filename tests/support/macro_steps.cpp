#include "macro_steps.h"

#include "engine/macro_file.h"

#include <QFileInfo>

namespace testsupport {

MacroDialogNode clickStep(QPoint at, quint8 action)
{
    MouseClickData d;
    d.position = at;
    d.moveFirst = 1;
    d.action = action;
    d.holdMs = 20;
    return makeActionNode(d);
}

bool writeMacroFile(const QString &path, const StepList &steps)
{
    MacroEditInfo info;
    info.path = path;
    info.name = QFileInfo(path).completeBaseName();
    return saveMacroFile(steps, info) == MacroFileStatus::ok;
}

} // namespace testsupport
