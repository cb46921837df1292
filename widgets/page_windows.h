#pragma once

#include "engine/shell_state.h"

#include <QPointer>
#include <QString>

class QDialog;
class QTableWidget;
class QWidget;

// What the pages do with the windows of the window list while an activity runs, and the small
// modal boxes they show.
namespace pagewindows {

// Minimises every window of the list from the main window on (the ball stays).
void minimise(const WindowList *windows);
// Shows normally and activates every window of the list from the main window on.
void restore(const WindowList *windows);
// Runs the dialog modally, centred on `over`, listed in the window list while it runs.
void runModal(QDialog &dialog, QWidget *over, WindowList *windows);
// A "提示" box with one centred line of text that either button closes, and with timeoutMs > 0
// also that much time. With `open` set, a box still open there is hidden first and the new
// one takes its place.
void showNotice(const QString &text, QWidget *over, WindowList *windows, int timeoutMs = 0,
    QPointer<QDialog> *open = nullptr);

// The looks the recording and macro pages share: their white panel, the filled action button
// (record, new macro) and the outlined run button.
extern const char *const kPanelSheet;
extern const char *const kFilledButtonSheet;
extern const char *const kOutlinedButtonSheet;

// A folder as the file list's path column shows it: elided in the middle to the column.
QString elidedFolder(const QString &folder);

// The three-column file list of the recording and macro pages: name, path and the row's
// buttons, one selected row at a time, nothing edited in place.
void setUpFileTable(QTableWidget &table, const QString &nameHeader, const char *styleSheet);

} // namespace pagewindows
