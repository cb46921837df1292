// The macro page's side of the macro editors: each row opens at most one editor, bound to the
// row through the row's strip.
#include "editor/macro_page.h"

#include "editor/macro_page_log.h"

void macro::editRow(MacroRowStrip *strip)
{
    // The macro editor joins here.
    qCInfo(lcMacroPage) << "no macro editor for" << strip->path;
}

void macro::onEditorClosed(MacroRowStrip *strip, QDialog *editor)
{
    if (strip && strip->editor == editor)
        strip->editor = nullptr;
    openEditors.removeAll(editor);
    editor->deleteLater();
}

QString macro::editorName(QDialog *) const
{
    return QString();
}

void macro::clickEditorRun(QDialog *) { }

void macro::retargetEditor(QDialog *, const QString &) { }

void macro::updateEditorRunText(QDialog *) { }
