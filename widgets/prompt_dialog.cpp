/*
 * Builds the prompt as a translucent, frameless tool window. It holds a 350 x 268 panel set 20
 * pixels in from each edge, and the panel stacks a title bar, a wrapped message with an optional
 * check box, and a button bar. Each of the three buttons emits its own signal and then hides the
 * dialog; hiding ends exec(), so a caller of exec() has the signal before exec() returns.
 */
#include "widgets/prompt_dialog.h"

#include "widgets/dialog_frame.h"
#include "widgets/style_sheets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

MyPrompt::MyPrompt(const QString &text, bool withCheckBox, QWidget *parent)
    : DraggableDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // A translucent background keeps the 20-pixel margin round the panel see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QWidget{background-color: #F5F6FA;border: 0px;border-radius: 6px;"
                                 "font: 16px \"黑体\";color: rgb(93, 100, 129);}"));
    setFixedSize(390, 308);

    auto *panel = new QWidget(this);
    panel->setGeometry(20, 20, 350, 268);
    frame::addShadow(panel);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *titleBar = new QWidget(panel);
    titleBar->setFixedSize(350, 47);
    titleBar->setStyleSheet(
        QStringLiteral("QWidget{background-color: #ffffff;border: 0px; border-radius: 6px;"
                       "font: 16px \"黑体\";color: rgb(93, 100, 129);}"));
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->addWidget(new QLabel(QStringLiteral("提示"), titleBar));
    titleLayout->addStretch();
    closeButton = frame::makeCloseButton(titleBar,
        QStringLiteral("QPushButton{background: #ffffff;border: 0px;border-radius: 6px;} "
                       "QPushButton:hover{background: #bbbbbb;border: 0px;border-radius: 6px;}"));
    titleLayout->addWidget(closeButton);
    panelLayout->addWidget(titleBar);

    auto *body = new QWidget(panel);
    // 47 + 169 + 52 = 268, the panel's height; the panel layout has no margins and no spacing, so
    // the three parts fill the panel exactly.
    body->setFixedSize(350, 169);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(50, 40, 50, 40);
    bodyLayout->setSpacing(20);
    textLabel = new QLabel(text, body);
    textLabel->setWordWrap(true);
    bodyLayout->addWidget(textLabel);
    checkBox = new QCheckBox(QStringLiteral("同时删除本地文件"), body);
    checkBox->setStyleSheet(MyDefine::styleSheets().at(StyleSheetSet::CheckBox));
    // The check box is always created and only hidden, so OK can read isChecked() in every case;
    // when it is hidden and never toggled, OK reports 0.
    checkBox->setVisible(withCheckBox);
    bodyLayout->addWidget(checkBox);
    panelLayout->addWidget(body);

    auto *buttonBar = new QWidget(panel);
    buttonBar->setFixedHeight(52);
    auto *barLayout = new QHBoxLayout(buttonBar);
    barLayout->addStretch();
    cancelButton = new QPushButton(buttonBar);
    frame::styleRoundButton(cancelButton, QStringLiteral("取消"), frame::kCancelButtonSheet);
    // Also stored as the dynamic property "no", holding the button pointer, for owners that reach
    // the buttons by name.
    setProperty("no", QVariant::fromValue(cancelButton));
    barLayout->addWidget(cancelButton);
    okButton = new QPushButton(buttonBar);
    frame::styleRoundButton(okButton, QStringLiteral("确定"), frame::kOkButtonSheet);
    setProperty("ok", QVariant::fromValue(okButton));
    barLayout->addWidget(okButton);
    panelLayout->addWidget(buttonBar);

    connect(closeButton, &QPushButton::clicked, this, [this] {
        emit closeSignalse();
        hide();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        emit ClearSignalse(0);
        hide();
    });
    connect(okButton, &QPushButton::clicked, this, [this] {
        emit OKSignalse(checkBox->isChecked() ? 1 : 0);
        hide();
    });
}

int MyPrompt::exec()
{
    // The buttons call hide() rather than accept() or reject(), so the return value does not tell
    // the choices apart; callers read the signals.
    return QDialog::exec();
}
