#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QPushButton;

// The links of the account menu and the main window's link buttons.
QUrl customerServiceUrl(); // invalid when the product key holds no device code
QUrl websiteUrl();
QUrl userAgreementUrl();
QUrl privacyPolicyUrl();

// The account menu under the main window's account button: "联系客服", "检查更新",
// "官方网站", "关于软件" (indices 1 to 4). Links open through the platform shell.
class Mine : public QWidget
{
    Q_OBJECT

public:
    using WindowList = QList<QPointer<QWidget>>;

    // windows: the program's top-level windows; the about dialog joins it while it runs.
    explicit Mine(WindowList *windows, QWidget *parent = nullptr);

    // The action of entry n (1 to 4); other values do nothing.
    void showWindow(int n);
    static void openCustomerService();
    static void openWebsite();
    static void openUserAgreement();
    static void openPrivacyPolicy();
    void showAbout();

    QList<QPushButton *> buttons;

signals:
    void indexSignals(int index);
    void exitLogOn();

private:
    WindowList *m_windows;
};
