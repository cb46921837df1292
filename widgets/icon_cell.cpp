/*
 * Lays out the cell as stretch, left margin label, icon, text, right margin label and stretch. The
 * group stays centred, and setPaddingWidths shifts it by widening either margin.
 */
#include "widgets/icon_cell.h"

#include <QHBoxLayout>

MyTableWidgetItem::MyTableWidgetItem(const QString &text, const QString &iconPath)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(&leftMargin);
    iconLabel.setPixmap(QPixmap(iconPath));
    layout->addWidget(&iconLabel);
    textLabel.setText(text);
    layout->addWidget(&textLabel);
    layout->addWidget(&rightMargin);
    layout->addStretch();
}

void MyTableWidgetItem::setPaddingWidths(int left, int right)
{
    leftMargin.setFixedWidth(left);
    rightMargin.setFixedWidth(right);
}

QString MyTableWidgetItem::text() const
{
    return textLabel.text();
}
