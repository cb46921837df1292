/*
 * Moves the blocking network calls onto two worker threads and brings their results back as
 * signals on the owner's thread. RequestQueue owns a QThread with an event loop and a context
 * object living there; tasks posted to the context run one at a time in posting order. run() posts
 * a task that does the blocking work on the worker and returns a Delivery. That Delivery is queued
 * back to m_home, on the AsyncRequests thread, and emits the matching signal only if the
 * AsyncRequests object still exists. Each worker's stop flag is installed as HttpClient's thread
 * abort flag, so stopping a queue aborts its transfer in progress.
 */
#include "async_requests.h"

#include "http_client.h"
#include "net_log.h"
#include "q_http.h"
#include "qt_requests.h"
#include "server_requests.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace net {

// A worker thread with an event loop that runs queued tasks in order.
class RequestQueue
{
public:
    // The started handler uses a direct connection, so it runs on the new thread itself and sets
    // that thread's abort flag before any posted task can run.
    explicit RequestQueue(const char *name)
    {
        m_thread = new QThread;
        m_thread->setObjectName(QString::fromLatin1(name));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        QObject::connect(
            m_thread, &QThread::started, m_context,
            [stop = m_stop.get()] { HttpClient::setThreadAbortFlag(stop); }, Qt::DirectConnection);
        m_thread->start();
    }

    // The stop flag is set before quit(), so a request in progress aborts through its progress
    // callback instead of running to its timeout.
    ~RequestQueue()
    {
        *m_stop = true;
        m_thread->quit();
        // Up to stopWaitMs (3000 ms) per queue; the two queues of an AsyncRequests can therefore
        // hold its destructor for up to 6 s.
        if (m_thread->wait(stopWaitMs)) {
            delete m_context;
            delete m_thread;
            return;
        }
        // Still inside a request: the thread ends alone and cleans up after itself.
        qCWarning(lcNet) << m_thread->objectName() << "did not stop in time; left to end alone";
        // Deferred deletions of a thread run when it ends.
        m_context->deleteLater();
        // The QThread object lives on the creating thread, so it is deleted there through
        // deleteLater once the worker thread finishes.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        // The flag is never freed here: the still-running thread keeps reading it through its
        // thread-local pointer, and it stays true, so that thread's later transfers abort too.
        m_stop.release(); // the thread still reads it
    }

    void post(std::function<void()> task)
    {
        // A queued functor call on m_context runs on the worker thread, after every task posted
        // before it.
        QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
    }

    static constexpr unsigned long stopWaitMs = 3000;

private:
    std::unique_ptr<std::atomic<bool>> m_stop = std::make_unique<std::atomic<bool>>(false);
    QThread *m_thread;
    QObject *m_context;
};

namespace {

// The last reference may be dropped on a worker thread when a task ends after its AsyncRequests is
// gone. A QObject may only be deleted directly on its own thread, so elsewhere it is handed to
// deleteLater.
std::shared_ptr<QObject> makeHome()
{
    return std::shared_ptr<QObject>(new QObject, [](QObject *home) {
        if (home->thread() == QThread::currentThread())
            delete home;
        else
            home->deleteLater();
    });
}

} // namespace

AsyncRequests::AsyncRequests(q_http *account, QObject *parent)
    : QObject(parent)
    , m_home(makeHome())
    , m_reports(std::make_unique<RequestQueue>("plenvo reports"))
    , m_account(std::make_unique<RequestQueue>("plenvo account"))
    , m_client(account)
{
    // Needed for AccountReply to travel through the queued signals.
    qRegisterMetaType<net::AccountReply>();
}

AsyncRequests::~AsyncRequests()
{
    // The queues are stopped explicitly, reports first, while the rest of the object is still
    // whole.
    m_reports.reset();
    m_account.reset();
}

AsyncRequests &AsyncRequests::instance()
{
    // The QPointer notices when the application object deletes the instance; the next call then
    // makes a new one.
    static QPointer<AsyncRequests> requests;
    if (!requests)
        requests = new AsyncRequests(nullptr, QCoreApplication::instance());
    return *requests;
}

q_http &AsyncRequests::account()
{
    // Resolved on the calling thread when a task is built, so the worker only receives a pointer.
    if (!m_client)
        m_client = &q_http::instance();
    return *m_client;
}

void AsyncRequests::run(RequestQueue &queue, std::function<Delivery()> work)
{
    // The task holds m_home by shared pointer, so the delivery target outlives this object, and
    // holds this object only weakly through the QPointer.
    queue.post([home = m_home, self = QPointer<AsyncRequests>(this), work = std::move(work)] {
        // The blocking call runs here, on the queue's thread.
        Delivery deliver = work();
        QMetaObject::invokeMethod(
            home.get(),
            [self, deliver = std::move(deliver)] {
                // The AsyncRequests object may have been deleted while the request ran; its result
                // is then dropped.
                if (self)
                    deliver(*self);
            },
            Qt::QueuedConnection);
    });
}

void AsyncRequests::postBootRecord()
{
    run(*m_reports, [] {
        MyDefine::postBootRecord();
        return Delivery([](AsyncRequests &a) { emit a.reportSent(); });
    });
}

void AsyncRequests::postBeginReport()
{
    run(*m_reports, [] {
        MyDefine::postBeginReport();
        return Delivery([](AsyncRequests &a) { emit a.reportSent(); });
    });
}

void AsyncRequests::postRenewCheck()
{
    run(*m_reports, [] {
        const QString reply = MyDefine::postRenewCheck();
        return Delivery([reply](AsyncRequests &a) { emit a.renewCheckFinished(reply); });
    });
}

void AsyncRequests::fetchPromoteSoftwareList()
{
    run(*m_reports, [] {
        const QJsonObject reply = MyDefine::fetchPromoteSoftwareList();
        return Delivery([reply](AsyncRequests &a) { emit a.promoteSoftwareListFetched(reply); });
    });
}

void AsyncRequests::postScanningRecord(int type, const QDateTime &startTime, int userId, int count)
{
    run(*m_reports, [type, startTime, userId, count] {
        MyDefine::postScanningRecord(type, startTime, userId, count);
        return Delivery([](AsyncRequests &a) { emit a.reportSent(); });
    });
}

void AsyncRequests::downloadImage(const QString &imageUrl, const QString &savePath)
{
    // On the report queue, so an avatar download waits behind any reports posted earlier.
    run(*m_reports, [imageUrl, savePath] {
        MyDefine::downloadImage(imageUrl, savePath);
        return Delivery(
            [imageUrl, savePath](AsyncRequests &a) { emit a.imageDownloaded(imageUrl, savePath); });
    });
}

void AsyncRequests::requestWxCode()
{
    // The account server's requests share one queue, so a log-in check never overtakes an earlier
    // code request.
    run(*m_account, [client = &account()] {
        const AccountReply reply = client->requestWxCodeReply();
        return Delivery([reply](AsyncRequests &a) { emit a.wxCodeFinished(reply); });
    });
}

void AsyncRequests::loginCheck(const QString &sceneValue)
{
    run(*m_account, [client = &account(), sceneValue] {
        const AccountReply reply = client->loginCheckReply(sceneValue);
        return Delivery(
            [sceneValue, reply](AsyncRequests &a) { emit a.loginCheckFinished(sceneValue, reply); });
    });
}

void AsyncRequests::userInfo()
{
    run(*m_account, [client = &account()] {
        const AccountReply reply = client->userInfoReply();
        return Delivery([reply](AsyncRequests &a) { emit a.userInfoFinished(reply); });
    });
}

} // namespace net
