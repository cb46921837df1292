// The promoted-software page inside the real Plenvo program: built at start, it asks the
// account server for its list once and fetches every logo on its loaders, and a loaded logo
// leaves no cache file behind.
#include "support/app_process.h"
#include "support/loopback_server.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

namespace {

const QString kTitle = QStringLiteral("Tavrin鼠标连点器");
const QByteArray kListPath = "/index.php/api/Index/getPromoteSoftwareList";

QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestPromotedApp : public QObject
{
    Q_OBJECT

private slots:
    void listAndLogosAtStart()
    {
        LoopbackServer server;
        QVERIFY(server.isListening());
        QJsonArray items;
        for (const char *logo : { "/a.png", "/b.png", "/hang.png" })
            items.append(QJsonObject { { "file_name", QString::fromLatin1(logo) },
                { "logo_img", QString::fromUtf8(server.url(logo)) },
                { "download_url", "https://127.0.0.1:1/setup.exe" }, { "file_size", 3 } });
        server.script(kListPath,
            ScriptedReply::json(QJsonDocument(QJsonObject { { "code", 200 }, { "data", items } }).toJson()));
        server.script("/a.png", ScriptedReply::json(png()));
        server.script("/b.png", ScriptedReply::json(png()));
        server.script("/hang.png", ScriptedReply::hanging());
        AppSandbox sandbox;
        sandbox.setServerBase(server.baseUrl());
        QVERIFY(sandbox.installProduct(QStringLiteral("S-1-5-21-4-5-6KWZT")));

        AppProcess app(sandbox);
        QVERIFY(app.start());
        QVERIFY(app.waitForWindow(kTitle));
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/hang.png").size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            server.requestsTo("/a.png").size() + server.requestsTo("/b.png").size(), 2, 30000);
        QTest::qWait(300);
        const QList<testsupport::LoggedRequest> list = server.requestsTo(kListPath);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].method, QByteArray("POST"));
        QCOMPARE(QJsonDocument::fromJson(list[0].body).object().value("sid").toInt(), 7);
        // The two loaded logos took their cache files with them; only the hanging one's stays.
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(sandbox.appDataPath()).entryList({ "photoVombrisk_*" }, QDir::Files).size(), 1, 30000);
        QVERIFY(app.isRunning());
    }
};

QTEST_MAIN(TestPromotedApp)
#include "test_promoted_app_x11.moc"
