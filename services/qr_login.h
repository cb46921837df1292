#pragma once

#include "services/net/net_json.h"

#include <QDialog>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

class QLabel;
class QMovie;
class QPushButton;

namespace net {
class AsyncRequests;
}

// The QR code of text as a w x h image: black modules on transparent, each module w/n x h/n.
// A null image when the text cannot be encoded (empty text among others).
QImage drawQrCode(const QString &text, int w, int h);

// QR-code log-in. Asks the account server for a code, shows it and polls every 5 s until the
// scan is confirmed (the log-in file is written and the dialog accepted), 300 s have passed
// (the overlay "扫码超时，点击刷新" offers a refresh with the same code) or the user closes it.
// All requests run on the request workers; the GUI thread never waits for them.
class Qllq : public QDialog
{
    Q_OBJECT

public:
    explicit Qllq(
        QWidget *parent = nullptr, net::AsyncRequests *requests = nullptr, int pollIntervalMs = 5000);
    ~Qllq() override;

    QLabel *erweima = nullptr; // the code
    QWidget *sxewm = nullptr; // time-out overlay
    QPushButton *shuaxin = nullptr; // refresh button on the overlay
    QPushButton *guanbi = nullptr; // close button

    QTimer pollTimer;
    QJsonObject qrData; // "data" of the QR-code request
    int waited = 0; // seconds waited

signals:
    void send_init();
    void send_denglu();

public slots:
    void m_code();
    void but_shuaxin();
    void but_guanbi();

private:
    void buildForm();
    void pollTick();
    void onWxCode(const net::AccountReply &reply);
    void onLoginCheck(const QString &scene, const net::AccountReply &reply);

    QPointer<net::AsyncRequests> m_requests;
    QMovie *m_movie = nullptr;
    bool m_pollInFlight = false;
};
