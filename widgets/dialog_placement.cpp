#include "widgets/dialog_placement.h"

#include "platform/window_start_state.h"
#include "widgets/window_geometry.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace desktop {

namespace {

constexpr char kOwner[] = "plenvoOpensOver";
constexpr char kPlaced[] = "plenvoPlacedOnShow";

// The window `dialog` belongs to now: the one it was told, its parent's, else the active one;
// none while that window is not on the screen (a minimised or hidden window keeps no dialog
// above it, and a window manager would hide a dialog tied to it).
QWidget *ownerOf(QWidget *dialog)
{
    QWidget *owner = nullptr;
    const QVariant told = dialog->property(kOwner);
    if (told.isValid())
        owner = told.value<QPointer<QWidget>>();
    else if (dialog->parentWidget())
        owner = dialog->parentWidget();
    else
        owner = QApplication::activeWindow();
    if (owner)
        owner = owner->window();
    if (!owner || owner == dialog || !owner->isVisible() || owner->isMinimized())
        return nullptr;
    return owner;
}

void placeForShow(QWidget *dialog)
{
    QWidget *owner = ownerOf(dialog);
    if (!owner) {
        keepOnScreenOf(dialog, dialog->parentWidget());
        return;
    }
    // An explicit place: window managers leave it alone, and Qt's own placement (the middle of
    // the screen for a dialog without parent) does not run.
    centreOver(dialog, owner);
    // WM_TRANSIENT_FOR names the owner, so a window manager keeps the dialog above it.
    if (QWindow *own = owner->windowHandle(); own && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(own);
}

class ShowFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Shows the window system makes (a restore) leave the user's place alone.
        if (e->type() == QEvent::Show && !e->spontaneous() && watched == parent()) {
            auto *dialog = static_cast<QWidget *>(watched);
            placeForShow(dialog);
            // Once mapped: a window manager may have put it below a window raised meanwhile.
            QTimer::singleShot(0, dialog, [dialog] {
                if (dialog->isVisible())
                    bringForward(dialog);
            });
        }
        return false;
    }
};

} // namespace

void placeOnShow(QWidget *dialog)
{
    if (!dialog || dialog->property(kPlaced).toBool())
        return;
    dialog->setProperty(kPlaced, true);
    dialog->installEventFilter(new ShowFilter(dialog));
}

void openOver(QWidget *dialog, QWidget *over)
{
    if (!dialog)
        return;
    dialog->setProperty(kOwner, QVariant::fromValue(QPointer<QWidget>(over)));
    placeOnShow(dialog);
}

void bringForward(QWidget *window)
{
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}

void restoreWindow(QWidget *window)
{
    if (!window)
        return;
    if (!window->isVisible() && window->testAttribute(Qt::WA_WState_Created))
        platform::startWindowNormal(window->winId());
    // Clears the minimised state too (a visible iconic window is mapped again).
    window->showNormal();
    platform::takeUserTime();
    bringForward(window);
}

} // namespace desktop
