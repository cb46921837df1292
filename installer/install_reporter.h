#pragma once

#include "services/net/http_client.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

// Tells the promotion server that an installation started and completed, and sends a
// statistics record with each completion. Every report is a blocking POST over verified TLS
// (or plain http where the base says so); nothing depends on its success.
class InstallReporter
{
public:
    static InstallReporter &instance();

    InstallReporter();

    // The start report; a reply with code 200 or 107 hands over the token that is kept.
    void reportStartInstall();
    // The completion report, then the statistics record of type 1.
    void reportInstallComplete();
    // True when the statistics server answered with code 200.
    bool addDataStats(int type);

    // Report fields.
    static QString macList();
    static QString systemInfo();
    static QString cpuName();
    static QString fileVersion();
    QString token() const;

    // The form bodies as sent (values percent-encoded), for a given previous or kept token.
    QByteArray startInstallBody(const QString &previousToken) const;
    QByteArray installCompleteBody() const;
    QByteArray dataStatsBody(int type) const;

    static QByteArray startInstallPath() { return "/index.php/api/index/startInstall"; }
    static QByteArray installCompletePath() { return "/index.php/api/index/installComplete"; }
    static QByteArray dataStatsPath() { return "/mock/197/index.php/api/Index/addDataStats"; }

private:
    int post(const QByteArray &url, const QByteArray &body, const HttpClient::HeaderList &headers,
        QByteArray &reply) const;

    QByteArray m_base;
    QByteArray m_bodyPrefix;
    mutable QMutex m_mutex;
    QByteArray m_token; // UTF-8
};
