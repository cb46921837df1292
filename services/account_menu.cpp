/*
 * Builds the links the account menu opens and the small account menu itself. Each link URL joins a
 * server base from the net layer with a fixed path. The customer-service link also carries the
 * device code and displayed version that the product source reports. Mine lays out four buttons
 * that each carry an entry number from 1 to 4. A click runs that entry's action through
 * showWindow, then emits indexSignals and hides the menu. The about dialog runs modally and is
 * listed in the shared window list only while it is open.
 */
#include "account_menu.h"

#include "update_dialog.h"

#include "platform/shell.h"
#include "services/net/product_source.h"
#include "services/net/server_bases.h"
#include "widgets/dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMenu, "plenvo.services.menu", QtInfoMsg)

namespace {

// The product's channel on the customer-service chat site.
const char *const chatChannel = "plenvo";

// The %1 slot takes the border width. The outer widget gets 0 and the inner panel gets 1, so only
// the panel draws the visible frame.
const char *const menuSheet = "QWidget{ border: %1px solid #8f8f91;border-radius: 6px;background-color: "
                              "#ffffff;font: 20px \"黑体\";color: rgb(93, 100, 129);}";

QUrl siteUrl(net::Server server, const QString &path)
{
    // TolerantMode lets QUrl accept and fix up loose characters in the joined text instead of
    // rejecting the whole string.
    return QUrl(QString::fromUtf8(net::serverBase(server)) + path, QUrl::TolerantMode);
}

// The stretches on both sides centre the item. The caller takes ownership of the returned layout
// by adding it to its own layout.
QHBoxLayout *centredRow(QWidget *item)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(item);
    row->addStretch();
    return row;
}

} // namespace

QUrl customerServiceUrl()
{
    // The device code is required and the version is not, so an empty version still gives a link
    // with an empty name parameter.
    net::ProductSource &source = net::productSource();
    const QString deviceCode = source.productValue(QStringLiteral("deviceCode"));
    if (deviceCode.isEmpty()) {
        qCDebug(lcMenu).noquote() << "deviceCode is empty:" << deviceCode;
        // A default QUrl is invalid, which openCustomerService checks before opening anything.
        return {};
    }
    const QString version = source.uninstallValue(QStringLiteral("DisplayVersion"));
    // The multi-argument arg fills %1, %2 and %3 in one pass, so a device code that itself
    // contains "%3" is not substituted a second time.
    return siteUrl(net::Server::Service,
        QStringLiteral("/n/%1?desc=%2&name=%3").arg(QLatin1String(chatChannel), deviceCode, version));
}

QUrl websiteUrl()
{
    return siteUrl(net::Server::Website, QStringLiteral("/"));
}

QUrl userAgreementUrl()
{
    return siteUrl(net::Server::Website, QStringLiteral("/useragreement.html"));
}

QUrl privacyPolicyUrl()
{
    return siteUrl(net::Server::Website, QStringLiteral("/privacypolicy.html"));
}

Mine::Mine(WindowList *windows, QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowFlags(Qt::Tool);
    setFixedSize(160, 200);
    setStyleSheet(QString::fromUtf8(menuSheet).arg(0));
    auto *panel = new QWidget(this);
    panel->setGeometry(0, 0, 160, 200);
    // A plain QWidget needs this attribute to paint its style sheet's background, border and
    // rounded corners.
    panel->setAttribute(Qt::WA_StyledBackground);
    // The panel covers the whole fixed 160 by 200 area and sits behind the buttons, acting as the
    // menu's visible box.
    panel->setStyleSheet(QString::fromUtf8(menuSheet).arg(1));
    auto *layout = new QHBoxLayout(this);
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    layout->addStretch();
    layout->addLayout(column);
    layout->addStretch();
    const QStringList texts = { QStringLiteral("联系客服"), QStringLiteral("检查更新"),
        QStringLiteral("官方网站"), QStringLiteral("关于软件") };
    for (int i = 0; i < texts.size(); ++i) {
        auto *button = new QPushButton(texts[i], this);
        // The 1-based entry number is stored on the button, so the lambda finds its entry from the
        // button alone.
        button->setProperty("data", i + 1);
        buttons.append(button);
        column->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, button] {
            const int n = button->property("data").toInt();
            // The action runs first. For entry 4 that means the modal about dialog, so the signal
            // and the hide only happen after the dialog closes.
            showWindow(n);
            emit indexSignals(n);
            hide();
        });
    }
}

void Mine::showWindow(int n)
{
    // The numbers match the button properties set in the constructor. Zero or any number above 4
    // falls through and does nothing.
    switch (n) {
    case 1: openCustomerService(); break;
    case 2: startUpdaterProgram(); break;
    case 3: openWebsite(); break;
    case 4: showAbout(); break;
    default: break;
    }
}

void Mine::openCustomerService()
{
    const QUrl url = customerServiceUrl();
    if (url.isValid())
        platform::shell().openUrl(url);
}

void Mine::openWebsite()
{
    platform::shell().openUrl(websiteUrl());
}

void Mine::openUserAgreement()
{
    platform::shell().openUrl(userAgreementUrl());
}

void Mine::openPrivacyPolicy()
{
    platform::shell().openUrl(privacyPolicyUrl());
}

void Mine::showAbout()
{
    // The dialog lives on the stack. Every label and button below becomes a child of its content
    // and is destroyed with it when this method returns.
    BaseDialog about(QStringLiteral("关于我们"));
    about.setObjectName(QStringLiteral("about"));
    about.setContentSize(500, 300);
    about.buttonBar->hide();
    const QString sheet
        = QStringLiteral("QWidget{ border: 0px solid #8f8f91;border-radius: 6px;background-color: "
                         "#ffffff;font: %1px \"黑体\";color: %2;}");
    about.content.setStyleSheet(sheet.arg(30).arg(QStringLiteral("#000000")));
    auto *layout = new QVBoxLayout(&about.content);
    layout->setContentsMargins(0, 40, 0, 20);
    layout->setSpacing(20);
    auto *logo = new QLabel;
    logo->setPixmap(QPixmap(QStringLiteral(":/title/photo/title/logol.png")));
    // The logo is drawn white for the floating ball's disc: the same disc under it here, or it
    // would vanish on the white dialog.
    logo->setFixedSize(logo->pixmap(Qt::ReturnByValue).size());
    // Half the width as the radius makes the background a circle when the pixmap is square; for
    // example, a 64-pixel-wide logo gets a 32-pixel radius.
    logo->setStyleSheet(
        QStringLiteral("QLabel{background-color: #3670F7;border-radius: %1px;}").arg(logo->width() / 2));
    layout->addLayout(centredRow(logo));
    auto *name = new QLabel(QStringLiteral("Tavrin鼠标连点器"));
    name->setStyleSheet(sheet.arg(24).arg(QStringLiteral("#000000")));
    layout->addLayout(centredRow(name));
    auto *version = new QLabel(net::productSource().uninstallValue(QStringLiteral("DisplayVersion")));
    version->setStyleSheet(sheet.arg(14).arg(QStringLiteral(" rgb(93, 100, 129)")));
    layout->addLayout(centredRow(version));
    layout->addStretch();
    auto *links = new QHBoxLayout;
    links->setSpacing(10);
    links->addStretch();
    // The entries are static members, so they fit a plain function pointer. Using the dialog as
    // the connection context ends the connections when the dialog goes.
    const std::pair<QString, void (*)()> entries[] = { { QStringLiteral("进入官网"), &Mine::openWebsite },
        { QStringLiteral("用户协议"), &Mine::openUserAgreement },
        { QStringLiteral("隐私政策"), &Mine::openPrivacyPolicy } };
    for (const auto &entry : entries) {
        auto *button = new QPushButton(entry.first);
        button->setStyleSheet(sheet.arg(12).arg(QStringLiteral("#3670F7")));
        connect(button, &QPushButton::clicked, &about, entry.second);
        links->addWidget(button);
    }
    links->addStretch();
    layout->addLayout(links);
    // The entry is removed once exec returns, so the list never keeps an entry for this stack
    // object after it is destroyed.
    if (m_windows)
        m_windows->append(&about);
    about.exec();
    if (m_windows)
        m_windows->removeAll(&about);
}
