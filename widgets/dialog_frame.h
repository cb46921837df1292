#pragma once

#include "widgets/draggable_dialog.h"

#include <QPushButton>

class QLabel;

// Frame of the small modal dialogs: a frameless translucent tool window that draws its own
// rounded panel with a drop shadow, a white title bar (title and close button), a content area
// for the owner's form and a white button bar with "取消" and "确定". The owner fills
// `content`, calls setContentSize and connects the two buttons; the close button hides the
// dialog (ending a running exec()). Dragged by its top 60 px.
class BaseDialog : public DraggableDialog
{
    Q_OBJECT
public:
    explicit BaseDialog(const QString &title, QWidget *parent = nullptr);
    ~BaseDialog() override;

    // Panels width x (height + 89), dialog (width + 40) x (height + 129).
    void setContentSize(int width, int height);

    QWidget *innerPanel = nullptr; // title bar, content and button bar
    QWidget *outerPanel = nullptr; // carries the drop shadow
    QPushButton *closeButton = nullptr;
    QLabel *titleLabel = nullptr;
    QWidget content;
    QPushButton cancelButton;
    QPushButton okButton;
    QWidget *buttonBar = nullptr;
};

// Pieces the frames share: the panel's drop shadow, the title bar's close button and the two
// round buttons of the button bars.
namespace frame {
extern const char *const kCancelButtonSheet;
extern const char *const kOkButtonSheet;
// A painted shadow reaching `blur` px round the panel (see panel_shadow.h).
void addShadow(QWidget *panel, int blur = 20);
QPushButton *makeCloseButton(QWidget *titleBar, const QString &sheet);
void styleRoundButton(QPushButton *b, const QString &text, const char *sheet);
} // namespace frame
