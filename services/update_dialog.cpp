/*
 * Checks an update reply, asks whether to update and starts a separate updater program detached
 * from this one. updaterFolder holds the folder override that setUpdaterFolder writes and
 * updaterPath reads.
 */
#include "update_dialog.h"

#include "services/net/net_json.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcUpdate, "plenvo.services.update", QtInfoMsg)

bool updateOffered(const QString &reply)
{
    // A reply that does not parse to a non-empty object counts as no offer.
    const QJsonObject object = MyDefine::parseJsonObject(reply);
    return !object.isEmpty() && object.value(QLatin1String("code")).toInt() == 200
        && object.value(QLatin1String("msg")).toString() != QStringLiteral("更新完成！");
}

namespace {
QString &updaterFolder()
{
    // Function-local static: empty until setUpdaterFolder is called, and updaterPath then uses it
    // instead of the program folder.
    static QString folder;
    return folder;
}
} // namespace

void setUpdaterFolder(const QString &folder)
{
    updaterFolder() = folder;
}

QString updaterPath()
{
    const QString folder
        = updaterFolder().isEmpty() ? QCoreApplication::applicationDirPath() : updaterFolder();
    return folder + QStringLiteral("/Quorel");
}

bool startUpdaterProgram()
{
    const QString path = updaterPath();
    // Detached, so the updater keeps running after startUpdater closes this program's window.
    if (QProcess::startDetached(path, { QStringLiteral("Show") }))
        return true;
    qCDebug(lcUpdate).noquote()
        << QStringLiteral("void Mine::showWindow(int n):更新路径错误（无法打开）       exe_path:") + path;
    return false;
}

MyUpdate::MyUpdate(const QString &reply, QWidget *)
    : BaseDialog(QStringLiteral("检测到新版本"))
{
    setContentSize(200, 100);
    question = new QLabel(QStringLiteral("是否现在更新?"), &content);
    question->setAlignment(Qt::AlignCenter);
    question->setStyleSheet(
        QStringLiteral("QLabel {border-radius: 6px;font: 16px \"黑体\";color: rgb(93, 100, 129);}"));
    auto *layout = new QHBoxLayout(&content);
    layout->addWidget(question);
    // Hiding a dialog that runs exec() also ends its event loop, so the constructor returns.
    connect(&cancelButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(&okButton, &QPushButton::clicked, this, &MyUpdate::startUpdater);
    // When no update is offered nothing is shown and the constructor returns at once.
    if (updateOffered(reply))
        exec();
}

void MyUpdate::startUpdater()
{
    startUpdaterProgram();
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}
