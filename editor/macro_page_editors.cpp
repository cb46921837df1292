// The macro page's side of the macro editors: each row opens at most one editor, bound to the
// row through the row's strip, so its saves reach its own row after rows were added above it,
// and nothing once its row was deleted.
#include "editor/edit_macro.h"
#include "editor/macro_page.h"
#include "engine/clock.h"
#include "engine/macro_file.h"
#include "widgets/dialog_placement.h"

#include <QDir>

void macro::editRow(MacroRowStrip *strip)
{
    if (EditMacro *open = strip->editor) {
        desktop::restoreWindow(open);
        return;
    }
    selectedLabel.setText(QStringLiteral("文件加载中..."));
    MacroEditInfo info;
    info.settings = m_settings;
    info.userState = m_userState;
    info.windowList = m_windows;
    info.path = QDir::toNativeSeparators(strip->path);
    info.name = rowName(rowOfStrip(strip));
    // Every save writes the creation time: it must be the file's own, never a placeholder.
    info.created = macroCreationTime(strip->path);
    if (!info.created.isValid())
        info.created = strip->created.isValid() ? strip->created : engine::clock().now();
    strip->created = info.created;
    auto *editor = new EditMacro(info);
    openEditors.append(editor);
    const QPointer<MacroRowStrip> bound(strip);
    connect(editor, &EditMacro::saveSignalse, this, [this, bound](const QString &name) {
        if (bound)
            onEditorSaved(bound, name);
    });
    connect(
        editor, &EditMacro::closeSignalse, this, [this, bound, editor] { onEditorClosed(bound, editor); });
    strip->editor = editor;
    strip->editorName = info.name;
    editor->show();
    showSelection();
}

void macro::onEditorClosed(MacroRowStrip *strip, EditMacro *editor)
{
    if (strip && strip->editor == editor)
        strip->editor = nullptr;
    openEditors.removeAll(editor);
    editor->deleteLater();
}

void macro::retargetEditor(MacroRowStrip *strip, const QString &path, const QString &name)
{
    if (EditMacro *editor = strip->editor) {
        editor->setFilePath(QDir::toNativeSeparators(path));
        editor->setMacroName(name);
        strip->editorName = name;
    }
}

QList<EditMacro *> macro::openEditorList() const
{
    QList<EditMacro *> editors;
    for (const QPointer<EditMacro> &editor : openEditors)
        if (editor)
            editors << editor;
    return editors;
}
