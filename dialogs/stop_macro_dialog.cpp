/*
 * Builds the dialog for the step that stops the macro run, offering to end this macro only or the
 * whole run.
 */
#include "dialogs/flow_dialogs.h"

#include <QRadioButton>

macroDialog_stopMacro::macroDialog_stopMacro(QWidget *parent)
    : ActionDialog(ActionKind::stopMacro, QStringLiteral("结束宏运行"), parent)
{
    addHeader(QStringLiteral("添加该动作后，当运行到该动作，将直接停止宏的运行"));
    thisMacroRadio = makeRadio(QStringLiteral("结束本宏的运行"));
    wholeRunRadio = makeRadio(QStringLiteral("结束整个宏的运行"));
    thisMacroRadio->setChecked(true);
    addRow({ thisMacroRadio, wholeRunRadio });

    bind<StopMacroData>().custom(
        [this](const StopMacroData &r) { (r.scope != 0 ? thisMacroRadio : wholeRunRadio)->setChecked(true); },
        [this](StopMacroData &r) { r.scope = thisMacroRadio->isChecked() ? 1 : 0; });
    finishConstruction(550, 166);
}
