/*
 * Builds the countdown overlay as a frameless, always-on-top tool window with a translucent
 * background, sized to the primary screen. Its number and message labels sit centred in a column
 * between two expanding spacers.
 */
#include "widgets/countdown_overlay.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QHBoxLayout *centredRow(QLabel *label)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(label);
    row->addStretch();
    return row;
}

QString labelSheet(int px, const char *colour)
{
    return QStringLiteral(
        "QWidget{ border: 0px solid #8f8f91;border-radius: 0px;background-color: transparent;"
        "font: %1px \"黑体\";color: %2;}")
        .arg(px)
        .arg(QLatin1String(colour));
}

} // namespace

countdown::countdown()
{
    setWindowFlags(Qt::Tool);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    // The two equal expanding spacers share the free height above and below, so the number and
    // message rows stay in the vertical middle.
    layout->addItem(new QSpacerItem(1000, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding));
    layout->addLayout(centredRow(&numberLabel));
    layout->addLayout(centredRow(&messageLabel));
    layout->addItem(new QSpacerItem(1000, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding));

    // The widget's own sheet sets a 14 px default, and each label's sheet then overrides size and
    // colour: 90 px for the number and 50 px for the message.
    setStyleSheet(labelSheet(14, "rgb(93, 100, 129)"));
    numberLabel.setStyleSheet(labelSheet(90, "#ff0000"));
    messageLabel.setStyleSheet(labelSheet(50, "#ff0000"));

    // Without a primary screen the size stays unset.
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        setFixedSize(primary->size());
}
