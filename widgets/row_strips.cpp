#include "widgets/row_strips.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>

void RowStrip::build(QPushButton *const (&buttons)[4], const char *const (&icons)[4])
{
    setFixedSize(142, 28);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString sheet = QStringLiteral("QPushButton {\tfont: 18px \"黑体\";\tcolor: rgb(0, 120, 215);"
                                         "\tborder: 0px solid rgb(0, 120, 215);\tborder-radius: 0px;}"
                                         "QPushButton:hover {\tbackground-color: #dddddd;}");
    // Lists hold thousands of strips: the sheet is parsed once per strip (it reaches the buttons
    // from here), and the icons come from the pixmap cache instead of being decoded per button.
    setStyleSheet(sheet);
    for (int i = 0; i < 4; ++i) {
        QPushButton *b = buttons[i];
        b->setFixedSize(28, 28);
        b->setIcon(QIcon(QPixmap(QString::fromLatin1(icons[i]))));
        b->setIconSize(QSize(28, 28));
        // Rows sit inside dialogs, where push buttons would otherwise answer Return.
        b->setAutoDefault(false);
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, n = i + 1] { emit childe(n); });
    }
}

OperateWidget::OperateWidget()
{
    build({ &setButton, &closeButton, &fileButton, &moreButton },
        { ":/operate/photo/operate/set.png", ":/operate/photo/operate/close.png",
            ":/operate/photo/operate/file.png", ":/operate/photo/operate/more.png" });
}

OperateWidget1::OperateWidget1(int withCopy)
{
    build({ &setButton, &closeButton, &copyButton, &moveButton },
        { ":/operate/photo/operate/set.png", ":/operate/photo/operate/close.png",
            ":/operate/photo/operate/copy.png", ":/operate/photo/operate/move.png" });
    if (withCopy == 0) {
        setFixedSize(71, 28);
        copyButton.hide();
    }
    moveButton.hide();
}
