/*
 * A title bar for a frameless window: an icon label, a stretching title label and four fixed 20×20
 * buttons in one row, each button's click re-emitted as the bar's own signal. Button type 0 hides
 * restore and maximise, lets setButtonStyle apply images, and enables dragging, where press, move
 * and release move the parent's top-level window. Painting fills the bar with its colour unless it
 * is transparent, and keeps its width at the parent's width minus the setTitleWidth reduction.
 */
#include "installer/mytitlebar.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

MyTitleBar::MyTitleBar(QWidget *parent)
    : QWidget(parent)
{
    initControls();
    connect(m_min, &QPushButton::clicked, this, &MyTitleBar::onButtonMinClicked);
    connect(m_restore, &QPushButton::clicked, this, &MyTitleBar::onButtonRestoreClicked);
    connect(m_max, &QPushButton::clicked, this, &MyTitleBar::onButtonMaxClicked);
    connect(m_close, &QPushButton::clicked, this, &MyTitleBar::onButtonCloseClicked);
    loadStyleSheet(QStringLiteral("MyTitle"));
}

void MyTitleBar::initControls()
{
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("TitleContent"));
    m_min = new QPushButton(this);
    m_restore = new QPushButton(this);
    m_max = new QPushButton(this);
    m_close = new QPushButton(this);
    const struct
    {
        QPushButton *button;
        const char *name;
        QString tip;
    } buttons[] = {
        { m_min, "ButtonMin", QStringLiteral("最小化") },
        { m_restore, "ButtonRestore", QStringLiteral("还原") },
        { m_max, "ButtonMax", QStringLiteral("最大化") },
        { m_close, "ButtonClose", QStringLiteral("关闭") },
    };
    for (const auto &b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setFixedSize(20, 20);
        b.button->setToolTip(b.tip);
    }
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_min);
    layout->addWidget(m_restore);
    layout->addWidget(m_max);
    layout->addWidget(m_close);
    layout->setContentsMargins(5, 10, 10, 0);
    layout->setSpacing(10);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(50);
    setWindowFlags(Qt::FramelessWindowHint);
}

void MyTitleBar::loadStyleSheet(const QString &name)
{
    // The sheet comes from the resource ":/Resources/<name>.css" and is appended to the current
    // one; a file that cannot be opened is ignored.
    QFile file(QStringLiteral(":/Resources/") + name + QStringLiteral(".css"));
    if (file.open(QIODevice::ReadOnly))
        setStyleSheet(styleSheet() + QString::fromUtf8(file.readAll()));
}

void MyTitleBar::setBackgroundColor(int r, int g, int b, bool transparent)
{
    m_red = r;
    m_green = g;
    m_blue = b;
    m_transparent = transparent;
    for (QPushButton *button : { m_min, m_restore, m_max, m_close })
        button->setFlat(transparent);
    update();
}

void MyTitleBar::setButtonType(int type)
{
    m_buttonType = type;
    if (type == 0) {
        m_restore->setVisible(false);
        m_max->setVisible(false);
    }
}

void MyTitleBar::setTitleWidth(int n)
{
    m_titleWidthReduction = n;
}

void MyTitleBar::setButtonStyle(const QString &name)
{
    // An empty name falls back to "min". Close gets the same sheet with every "min" replaced by
    // "close", so "min1" gives min1-1.png to minimise and close1-1.png to close. For other button
    // types the sheet is built but not applied.
    const QString style
        = QStringLiteral("QPushButton{border-image: url(:/Qanzhuang/icon/%1-1.png);} \t\t\t\t\t"
                         "QPushButton:hover{border-image: url(:/Qanzhuang/icon/%1-1.png);}\t\t\t\t\t"
                         "QPushButton:pressed{border-image: url(:/Qanzhuang/icon/%1-1.png);}")
              .arg(name.isEmpty() ? QStringLiteral("min") : name);
    if (m_buttonType == 0) {
        m_min->setStyleSheet(style);
        m_close->setStyleSheet(QString(style).replace(QStringLiteral("min"), QStringLiteral("close")));
    }
}

void MyTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (m_buttonType == 0) {
        // Dragging is armed only for type 0, with the press point kept in global coordinates so
        // the moving window does not shift the reference.
        m_pressed = true;
        m_dragStart = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void MyTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && parentWidget()) {
        QWidget *window = parentWidget()->window();
        // The window moves by the cursor's travel since the last event: a press at (100,100) and a
        // move to (110,105) shift it by (10,5), and the new point becomes the reference.
        window->move(window->pos() + event->globalPos() - m_dragStart);
        m_dragStart = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void MyTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void MyTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click acts as a press for type 0; QWidget's own double-click handling is not
    // called.
    if (m_buttonType == 0)
        mousePressEvent(event);
}

void MyTitleBar::paintEvent(QPaintEvent *event)
{
    if (!m_transparent) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(m_red, m_green, m_blue));
    }
    // The width follows the parent on each paint: a parent 1000 wide with reduction 150 gives a
    // bar 850 wide.
    if (parentWidget() && width() != parentWidget()->width() - m_titleWidthReduction)
        setFixedWidth(parentWidget()->width() - m_titleWidthReduction);
    QWidget::paintEvent(event);
}
