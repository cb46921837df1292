/*
 * Shared helpers for handling the window list around a modal activity and for showing small modal
 * boxes. runModal sizes the dialog, places it over another window and keeps it in the window list
 * only while exec() runs, so minimise and restore also reach it during that time. showNotice
 * builds its box on the stack and passes it to runModal, so the box lives only for that call.
 */
#include "widgets/page_windows.h"

#include "widgets/dialog_frame.h"
#include "widgets/dialog_placement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pagewindows {

const char *const kPanelSheet = "QWidget{background-color: #ffffff;border: 0px;border-radius: 6px;font: 16px "
                                "\"黑体\";color: rgb(93, 100, 129);}";
const char *const kFilledButtonSheet
    = "QPushButton{font: 16px \"黑体\";color: #ffffff;border-radius: 6px;"
      "background-color: #3670F7;}QPushButton:pressed{ background-color: #35c9ff;}";
const char *const kOutlinedButtonSheet
    = "QPushButton{font: 16px \"黑体\";color: #3670F7;border-radius: 6px;background-color: transparent;"
      "border: 1px solid #3670F7;} QPushButton:pressed{ background-color: #cccccc;}";

QString elidedFolder(const QString &folder)
{
    // Measured with the application font: a folder wider than 200 pixels keeps its start and end,
    // with an ellipsis between them.
    constexpr int kFolderWidth = 200;
    return QFontMetrics(QApplication::font()).elidedText(folder, Qt::ElideMiddle, kFolderWidth);
}

void minimise(const WindowList *windows)
{
    if (!windows)
        return;
    // Entries before shell::kMainWindowIndex are left alone, and null entries are skipped.
    for (int i = shell::kMainWindowIndex; i < windows->size(); ++i)
        if (QWidget *w = windows->at(i))
            w->showMinimized();
}

void restore(const WindowList *windows)
{
    if (!windows)
        return;
    for (int i = shell::kMainWindowIndex; i < windows->size(); ++i)
        if (QWidget *w = windows->at(i))
            desktop::restoreWindow(w);
}

void runModal(QDialog &dialog, QWidget *over, WindowList *windows)
{
    dialog.adjustSize();
    desktop::openOver(&dialog, over);
    if (windows)
        windows->append(&dialog);
    // Blocks in a nested event loop until the dialog hides; removeAll then drops every copy of its
    // entry.
    dialog.exec();
    if (windows)
        windows->removeAll(&dialog);
}

void showNotice(
    const QString &text, QWidget *over, WindowList *windows, int timeoutMs, QPointer<QDialog> *open)
{
    // Hiding the earlier box ends its exec(). *open then points at this stack box, and the
    // QPointer clears itself when the box is destroyed.
    if (open && *open)
        (*open)->hide();
    BaseDialog notice(QStringLiteral("提示"));
    notice.setContentSize(300, 100);
    auto *layout = new QVBoxLayout(&notice.content);
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    QObject::connect(&notice.okButton, &QPushButton::clicked, &notice, &QDialog::hide);
    QObject::connect(&notice.cancelButton, &QPushButton::clicked, &notice, &QDialog::hide);
    // The notice is the timer's context object, so the pending hide is dropped if the box goes
    // first.
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &notice, &QDialog::hide);
    if (open)
        *open = &notice;
    runModal(notice, over, windows);
}

void setUpFileTable(QTableWidget &table, const QString &nameHeader, const char *styleSheet)
{
    table.setColumnCount(3);
    table.setHorizontalHeaderLabels({ nameHeader, QStringLiteral("文件路径"), QStringLiteral("操作") });
    table.setFixedHeight(350);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setFocusPolicy(Qt::NoFocus);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setAlternatingRowColors(false);
    table.verticalHeader()->setVisible(false);
    table.horizontalHeader()->setHighlightSections(false);
    // The three widths add up to 234 + 327 + 162 = 723 pixels.
    table.setColumnWidth(0, 234);
    table.setColumnWidth(1, 327);
    table.setColumnWidth(2, 162);
    table.setStyleSheet(QString::fromUtf8(styleSheet));
}

} // namespace pagewindows
