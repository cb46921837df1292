#pragma once

#include "net_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class q_http;

namespace net {

class RequestQueue;

// The face of the requests for the GUI thread: each call returns at once, the request runs on
// a worker thread and its result comes back through a queued signal. The reports and the
// avatar download share one worker, the account server's requests another; each worker sends
// in call order, so the order and content of the requests are those of the blocking calls.
class AsyncRequests : public QObject
{
    Q_OBJECT

public:
    // account: the account server's client (q_http::instance() when null, taken on first use).
    explicit AsyncRequests(q_http *account = nullptr, QObject *parent = nullptr);
    // Ends what is in progress (the transfers are aborted) and waits for the workers a bounded
    // time; a worker that does not end in time is left to end alone.
    ~AsyncRequests() override;

    // One process-wide object for the program's windows, owned by the application object.
    static AsyncRequests &instance();

    void postBootRecord();
    void postBeginReport();
    void postRenewCheck();
    void fetchPromoteSoftwareList();
    void postScanningRecord(int type, const QDateTime &startTime, int userId, int count);
    void downloadImage(const QString &imageUrl, const QString &savePath);

    void requestWxCode();
    void loginCheck(const QString &sceneValue);
    void userInfo();

signals:
    void reportSent(); // after each report of the report worker (boot, begin, usage)
    void renewCheckFinished(const QString &reply);
    void promoteSoftwareListFetched(const QJsonObject &reply);
    void imageDownloaded(const QString &imageUrl, const QString &savePath);
    void wxCodeFinished(const net::AccountReply &reply);
    void loginCheckFinished(const QString &sceneValue, const net::AccountReply &reply);
    void userInfoFinished(const net::AccountReply &reply);

private:
    using Delivery = std::function<void(AsyncRequests &)>;
    // Runs work on the queue's thread; what it returns runs here afterwards, unless this object
    // is gone by then.
    void run(RequestQueue &queue, std::function<Delivery()> work);
    q_http &account();

    // A plain object on this object's thread that every task holds, so a result always has a
    // live place to go to.
    std::shared_ptr<QObject> m_home;
    std::unique_ptr<RequestQueue> m_reports;
    std::unique_ptr<RequestQueue> m_account;
    q_http *m_client;
};

} // namespace net

Q_DECLARE_METATYPE(net::AccountReply)
