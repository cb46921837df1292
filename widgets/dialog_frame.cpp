/*
 * Builds the shared dialog frame: a translucent frameless window holding two stacked panels placed
 * 20 px in from its edges. The lower panel carries the drop shadow, and the upper one holds the
 * title bar, the content area and the button bar in a column with no spacing. Helpers in `frame`
 * give the close button and the two round buttons their fixed sizes and sheets. The constructor
 * sizes the panels from the dialog's size at that moment, and setContentSize resizes panels and
 * dialog together later.
 */
#include "widgets/dialog_frame.h"

#include "widgets/panel_shadow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace frame {

const char *const kCancelButtonSheet = "QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #353D61; "
                                       "background-color: #EEEEEE;border: 0px solid #8f8f91;}";
const char *const kOkButtonSheet = "QPushButton {border-radius: 16px;font: 16px \"黑体\";color: #ffffff; "
                                   "background-color: #3670F7;border: 0px solid #8f8f91;}";

void addShadow(QWidget *panel, int blur)
{
    plenvo::ShadowLook look;
    look.blur = blur;
    plenvo::addPanelShadow(panel, look);
}

QPushButton *makeCloseButton(QWidget *titleBar, const QString &sheet)
{
    // Parented to the title bar; autoDefault is off so that Return never presses it.
    auto *b = new QPushButton(titleBar);
    b->setFixedSize(23, 23);
    b->setStyleSheet(sheet);
    b->setIcon(QIcon(QStringLiteral(":/title/photo/title/close.png")));
    b->setIconSize(QSize(23, 23));
    b->setAutoDefault(false);
    return b;
}

void styleRoundButton(QPushButton *b, const QString &text, const char *sheet)
{
    b->setText(text);
    b->setFixedSize(92, 32);
    b->setStyleSheet(QString::fromUtf8(sheet));
    b->setAutoDefault(false);
}

} // namespace frame

BaseDialog::BaseDialog(const QString &title, QWidget *parent)
    : DraggableDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    outerPanel = new QWidget(this);
    // The panel takes the dialog's current size before the dialog grows by 40, so a dialog of w x
    // h becomes (w + 40) x (h + 40) with a 20 px margin on each side for the shadow.
    outerPanel->setGeometry(20, 20, width(), height());
    outerPanel->setStyleSheet(QStringLiteral("QWidget {background-color: #F5F6FA;border-radius: 6px;}"));
    frame::addShadow(outerPanel);
    setFixedSize(width() + 40, height() + 40);

    innerPanel = new QWidget(this);
    // Created after outerPanel, so it stacks above it and covers everything of it but the shadow.
    innerPanel->setGeometry(20, 20, outerPanel->width(), outerPanel->height());
    innerPanel->setStyleSheet(
        QStringLiteral("QWidget {background-color: #eeeeee;border-radius: 6px;border 0px solid #eeeeee;}"));
    auto *panelLayout = new QVBoxLayout(innerPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *titleBar = new QWidget(innerPanel);
    titleBar->setStyleSheet(QStringLiteral("QWidget{ background-color: #ffffff; }"));
    titleBar->setFixedHeight(47);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(20, 12, 20, 12);
    titleLabel = new QLabel(title, titleBar);
    titleLabel->setStyleSheet(QStringLiteral("QLabel {font: 16px \"黑体\";color: rgb(53, 61, 97);} "));
    titleLayout->addWidget(titleLabel);
    titleLayout->addStretch();
    closeButton = frame::makeCloseButton(titleBar,
        QStringLiteral("QPushButton{background: #ffffff;border: 0px;} "
                       "QPushButton:hover{background: #bbbbbb;border: 0px;}"));
    // Hides rather than closes the dialog.
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
    titleLayout->addWidget(closeButton);
    panelLayout->addWidget(titleBar);

    content.setStyleSheet(QStringLiteral("QWidget {font: 16px \"黑体\";color: rgb(53, 61, 97);} "));
    panelLayout->addWidget(&content);

    buttonBar = new QWidget(innerPanel);
    buttonBar->setStyleSheet(QStringLiteral("QWidget{ background-color: #ffffff; }"));
    buttonBar->setFixedHeight(50);
    auto *barLayout = new QHBoxLayout(buttonBar);
    barLayout->setContentsMargins(30, 10, 30, 10);
    barLayout->setSpacing(10);
    barLayout->addStretch();
    // Both buttons get fixed 92 x 32 sizes and sheets; owners connect their clicks.
    frame::styleRoundButton(&cancelButton, QStringLiteral("取消"), frame::kCancelButtonSheet);
    frame::styleRoundButton(&okButton, QStringLiteral("确定"), frame::kOkButtonSheet);
    barLayout->addWidget(&cancelButton);
    barLayout->addWidget(&okButton);
    panelLayout->addWidget(buttonBar);
}

// The member widgets go first (they unhook themselves from their parents); the panels, layouts
// and title bar follow with the dialog as its children.
BaseDialog::~BaseDialog() = default;

void BaseDialog::setContentSize(int width, int height)
{
    // For setContentSize(400, 200) the panels become 400 x 289 and the dialog 440 x 329, keeping
    // 20 px round the panels.
    outerPanel->setFixedSize(width, height + 89);
    innerPanel->setFixedSize(width, height + 89);
    setFixedSize(width + 40, height + 129);
}
