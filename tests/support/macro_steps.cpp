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

namespace {

template <class Record> MacroDialogNode lookOnceAndClick(Record r)
{
    r.count = 1;
    r.intervalValue = 10;
    r.macroMode = 1;
    r.onFound = 1;
    r.mouseAction = quint8(FoundMouseAction::leftClick);
    return makeActionNode(r);
}

} // namespace

MacroDialogNode textClickStep(const QString &text)
{
    LanguageData r;
    r.text = text;
    r.similarity = 100;
    return lookOnceAndClick(r);
}

MacroDialogNode pictureClickStep(const QImage &picture)
{
    FindPictureData r;
    r.picture = picture;
    r.similarity = 90;
    return lookOnceAndClick(r);
}

bool writeMacroFile(const QString &path, const StepList &steps)
{
    MacroEditInfo info;
    info.path = path;
    info.name = QFileInfo(path).completeBaseName();
    return saveMacroFile(steps, info) == MacroFileStatus::ok;
}

} // namespace testsupport
