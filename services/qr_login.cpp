/*
 * Shows a frameless dialog with a QR code for log-in and polls the account server until the scan
 * is confirmed. The constructor builds the widgets, connects the request object's signals and asks
 * for a code. onWxCode stores the reply in qrData and emits send_init, which runs m_code to draw
 * the code and start pollTimer. Each pollTick sends at most one loginCheck for qrData's
 * scene_value and counts waited toward the time-out. onLoginCheck clears the in-flight flag, and a
 * confirmed reply writes the log-in file and accepts the dialog; but_shuaxin either asks for a new
 * code or resumes polling the same one.
 */
#include "qr_login.h"

#include "login_state.h"
#include "services/net/async_requests.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>

#include <qrencode.h>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace; the images live in a static library.
static void initAccountResources()
{
    Q_INIT_RESOURCE(account);
}

namespace {

// With secondsPerPoll these count ticks, not clock time: 300 / 5 = 60 ticks before the time-out
// overlay whatever pollIntervalMs is, so the wait is 60 x 5000 ms = 300 s only at the default
// interval.
constexpr int waitLimitSeconds = 300;
constexpr int secondsPerPoll = 5;

const char *const cornerSheet = "font: 22px \"黑体\";\ncolor: rgb(200, 200, 200);";

// Creates a child label of parent with an object name and a fixed geometry; a null sheet leaves
// the style sheet unset, and the parent owns the label.
QLabel *addLabel(
    QWidget *parent, const char *name, const QRect &geometry, const QString &text, const char *sheet)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    if (sheet)
        label->setStyleSheet(QString::fromUtf8(sheet));
    return label;
}

} // namespace

QImage drawQrCode(const QString &text, int w, int h)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || w <= 0 || h <= 0)
        return {};
    // Asks for version 2 at error-correction level Q in 8-bit mode, case-sensitive; libqrencode
    // picks a larger version when the text needs it, so n grows with the text.
    QRcode *code = QRcode_encodeString(utf8.constData(), 2, QR_ECLEVEL_Q, QR_MODE_8, 1);
    if (!code)
        return {};
    const int n = qMax(1, code->width);
    // Example: version 2 is 25 modules wide, so on the 180 x 180 erweima label each module is 180
    // / 25 = 7.2 px, placed at fractional positions rather than rounded.
    const qreal mw = qreal(w) / n;
    const qreal mh = qreal(h) / n;
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            if (code->data[row * n + column] & 1)
                painter.fillRect(QRectF(column * mw, row * mh, mw, mh), Qt::black);
    painter.end();
    // Freed only after painting, because code->data points into it.
    QRcode_free(code);
    return image;
}

Qllq::Qllq(QWidget *parent, net::AsyncRequests *requests, int pollIntervalMs)
    : QDialog(parent)
    , m_requests(requests ? requests : &net::AsyncRequests::instance())
{
    // buildForm must run first: the calls below use sxewm and erweima, which it creates.
    buildForm();
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    sxewm->hide();

    pollTimer.setInterval(pollIntervalMs);
    connect(&pollTimer, &QTimer::timeout, this, &Qllq::pollTick);
    connect(this, &Qllq::send_init, this, &Qllq::m_code);
    // Both replies are connected before requestWxCode is sent below, so the first answer cannot be
    // missed.
    connect(m_requests, &net::AsyncRequests::wxCodeFinished, this, &Qllq::onWxCode);
    connect(m_requests, &net::AsyncRequests::loginCheckFinished, this, &Qllq::onLoginCheck);

    m_movie = new QMovie(QStringLiteral(":/Brevix/icon/q.gif"), QByteArray(), this);
    m_movie->setScaledSize(QSize(41, 41));
    erweima->setMovie(m_movie);
    m_movie->start();
    m_requests->requestWxCode();
}

Qllq::~Qllq() = default;

void Qllq::buildForm()
{
    // Registers the resources once per process, however many dialogs are built; the images below
    // load from them.
    static std::once_flag resources;
    std::call_once(resources, initAccountResources);
    setObjectName(QStringLiteral("QllqClass"));
    setWindowTitle(QStringLiteral("Sorvane"));
    setWindowIcon(QIcon(QStringLiteral(":/Dornix/icon/logo.png")));
    resize(402, 529);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    layout->addWidget(widget);
    auto *panel = new QWidget(widget);
    panel->setObjectName(QStringLiteral("widget_2"));
    panel->setGeometry(0, 0, 400, 529); // one row shorter than the dialog, so it fits inside
    panel->setStyleSheet(
        QStringLiteral("#widget_2{\n\tborder-radius: 10px; \n\tbackground-color: rgb(255, 255, 255);\n}"));

    QLabel *header = addLabel(
        panel, "label_2", { 0, 0, 401, 200 }, {}, "border-image: url(:/UI/photo/UI/bg--1x (1).png);");
    header->setPixmap(QPixmap(QStringLiteral(":/Brevix/icon/dlbj.png")));
    header->setScaledContents(true);
    addLabel(panel, "label_3", { 0, 200, 401, 41 }, QStringLiteral("Tavrin工具软件"),
        "font: 26px \"黑体\";font-weight: bold;\ncolor: rgb(64, 83, 78);\nfont-weight: bold;")
        ->setAlignment(Qt::AlignCenter);
    // The code label; sxewm gets the same 180 x 180 rectangle so that, when shown, it covers the
    // code exactly.
    erweima = addLabel(panel, "erweima", { 110, 270, 180, 180 }, {}, nullptr);
    erweima->setAlignment(Qt::AlignCenter);
    QLabel *wx
        = addLabel(panel, "label_4", { 80, 490, 24, 24 }, {}, "border-image: url(:/UI/photo/UI/微信1x.png);");
    wx->setPixmap(QPixmap(QStringLiteral(":/Brevix/icon/wx.png")));
    wx->setScaledContents(true);
    addLabel(panel, "label_5", { 120, 490, 211, 21 }, QStringLiteral("扫码关注微信公众号登录"),
        "font: 18px \"黑体\";font-weight: bold;\ncolor: rgb(136, 148, 144);");
    addLabel(panel, "label_6", { 10, 10, 81, 21 }, QStringLiteral("扫码登录"),
        "font: 18px \"黑体\";\nfont-weight: bold;\ncolor: rgb(88, 88, 88);");
    guanbi = new QPushButton(panel);
    guanbi->setObjectName(QStringLiteral("guanbi"));
    // x = 400 - 11 - 31 = 358, so the 31 px button ends 11 px inside the panel's right edge.
    guanbi->setGeometry(400 - 11 - 31, 10, 31, 31);
    guanbi->setToolTip(QStringLiteral("关闭"));
    guanbi->setIcon(QIcon(QStringLiteral(":/Plenvo/images/guanbi.png")));
    guanbi->setStyleSheet(
        QStringLiteral("QPushButton{background-color: rgba(220, 238, 255, 50);border-radius: 5px;}"
                       "QPushButton:hover{background-color: rgba(220, 238, 255, 100);}"));
    addLabel(panel, "label_7", { 85, 253, 21, 16 }, QStringLiteral("┌"), cornerSheet);
    addLabel(panel, "label_8", { 289, 253, 21, 16 }, QStringLiteral("┐"), cornerSheet);
    addLabel(panel, "label_9", { 85, 457, 21, 16 }, QStringLiteral("└"), cornerSheet);
    addLabel(panel, "label_10", { 289, 457, 21, 16 }, QStringLiteral("┘"), cornerSheet);
    sxewm = new QWidget(panel);
    sxewm->setObjectName(QStringLiteral("sxewm"));
    sxewm->setGeometry(110, 270, 180, 180);
    sxewm->setAttribute(Qt::WA_StyledBackground);
    sxewm->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 180);"));
    shuaxin = new QPushButton(QStringLiteral("扫码超时，点击刷新"), sxewm);
    shuaxin->setObjectName(QStringLiteral("shuaxin"));
    shuaxin->setGeometry(20, 70, 140, 30);
    shuaxin->setStyleSheet(QStringLiteral(
        "QPushButton{color: rgb(255, 255, 255);font: bold 14px \"黑体\";background-color: rgb(40, 196, 69);"
        "border-radius: 5px;}QPushButton:hover{background-color: rgb(20, 176, 49);}"));
    connect(guanbi, &QPushButton::clicked, this, &QDialog::reject);
    connect(shuaxin, &QPushButton::clicked, this, &Qllq::but_shuaxin);
}

void Qllq::onWxCode(const net::AccountReply &reply)
{
    // A reply without data leaves qrData empty; m_code then finds no qr_code_url, draws a null
    // image and shows the refresh overlay.
    qrData = reply.data;
    emit send_init();
}

void Qllq::m_code()
{
    const QImage code = drawQrCode(
        qrData.value(QLatin1String("qr_code_url")).toString(), erweima->width(), erweima->height());
    m_movie->stop();
    erweima->setMovie(nullptr);
    if (code.isNull()) {
        // No code came: nothing can be scanned, so offer the refresh at once.
        erweima->clear();
        sxewm->show();
        return;
    }
    erweima->setPixmap(QPixmap::fromImage(code));
    erweima->show();
    // A fresh code gets the full time-out: waited restarts at zero before the timer runs.
    waited = 0;
    pollTimer.start();
}

void Qllq::pollTick()
{
    // At most one loginCheck is outstanding; while it waits, ticks still count toward the
    // time-out, so a slow server cannot stretch it.
    if (!m_pollInFlight) {
        m_pollInFlight = true;
        m_requests->loginCheck(qrData.value(QLatin1String("scene_value")).toString());
    }
    waited += secondsPerPoll;
    if (waited >= waitLimitSeconds) {
        pollTimer.stop();
        sxewm->show();
        // Reset so that resuming with the same code waits the full time again.
        waited = 0;
    }
}

void Qllq::onLoginCheck(const QString &scene, const net::AccountReply &reply)
{
    // Replies for another scene are ignored and leave the in-flight flag as it is.
    if (scene != qrData.value(QLatin1String("scene_value")).toString())
        return;
    m_pollInFlight = false;
    // A failed or empty reply only frees the next poll; the result() check keeps a late second
    // confirmation from saving and accepting twice.
    if (reply.outcome != net::ReplyOutcome::Accepted || reply.data.isEmpty() || result() == QDialog::Accepted)
        return;
    pollTimer.stop();
    saveLoginFile(reply.data);
    accept();
}

void Qllq::but_shuaxin()
{
    // An empty URL means no code was ever drawn, so a new request is the only way on; its reply
    // comes through onWxCode again.
    if (qrData.value(QLatin1String("qr_code_url")).toString().isEmpty()) {
        // Nothing was shown yet: ask for a code again.
        sxewm->hide();
        m_requests->requestWxCode();
        return;
    }
    pollTimer.start();
    sxewm->hide();
}

void Qllq::but_guanbi()
{
    pollTimer.stop();
    close();
}
