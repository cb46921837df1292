#pragma once

#include <QLabel>
#include <QWidget>

// A table cell showing an icon and a text side by side, centred; the margin widths shift them.
class MyTableWidgetItem : public QWidget
{
    Q_OBJECT
public:
    MyTableWidgetItem(const QString &text, const QString &iconPath);

    void setPaddingWidths(int left, int right);
    QString text() const;

    QLabel textLabel;
    QLabel iconLabel;
    QLabel leftMargin;
    QLabel rightMargin;
};
