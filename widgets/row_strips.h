#pragma once

#include <QPushButton>
#include <QWidget>

// A strip of icon buttons that list rows carry; it only reports which button (1 to 4) was
// clicked, and the owner decides what that means for its row.
class RowStrip : public QWidget
{
    Q_OBJECT
signals:
    void childe(int n);

protected:
    RowStrip() = default;
    // Lays out the four buttons in order, each with its icon, numbered 1 to 4.
    void build(QPushButton *const (&buttons)[4], const char *const (&icons)[4]);
};

// Set, close, file and more: the macro page's file list and the recording page's list.
class OperateWidget : public RowStrip
{
    Q_OBJECT
public:
    OperateWidget();

    QPushButton setButton;
    QPushButton closeButton;
    QPushButton fileButton;
    QPushButton moreButton;
};

// Set, close and copy (copy only with withCopy), and a move button that is always hidden:
// the macro editor's step rows, the recording editor and the scheduler's task list.
class OperateWidget1 : public RowStrip
{
    Q_OBJECT
public:
    explicit OperateWidget1(int withCopy);

    QPushButton setButton;
    QPushButton closeButton;
    QPushButton copyButton;
    QPushButton moveButton;
};
