#pragma once

#include <QLabel>
#include <QWidget>

// A transparent always-on-top overlay of the primary screen's size with a large red number
// above a red message, centred. The owner sets both texts, shows it maximised, counts down
// with its own timer and hides it at zero; the overlay has no timer and no signals.
class countdown : public QWidget
{
    Q_OBJECT
public:
    countdown();

    QLabel numberLabel;
    QLabel messageLabel;
};
