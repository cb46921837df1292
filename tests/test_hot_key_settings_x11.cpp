// A hot key changed in the settings dialog works as soon as "确定" is pressed, and the key it
// replaced no longer does.
#include "app/auto_click_page.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "support/app_data.h"
#include "support/modal_watchdog.h"
#include "widgets/gui_setup.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

class TestHotKeySettingsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newKeyWorksAtOnce();

private:
    QTemporaryDir m_registry;
};

void TestHotKeySettingsX11::initTestCase()
{
    qputenv("PLENVO_REGISTRY_ROOT", QFile::encodeName(m_registry.path()));
    for (const char *name : { "PLENVO_ACCOUNT_URL", "PLENVO_PROMOTION_URL", "PLENVO_STATISTICS_URL" })
        qputenv(name, "http://127.0.0.1:9");
    QCoreApplication::setApplicationName(QStringLiteral("Plenvo"));
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    platform::RegistrySettings product(platform::kProductKeyPath);
    product.setValue(QStringLiteral("deviceCode"), QStringLiteral("S-1-5-21-1-2-3KWZT"));
    QVERIFY(product.sync());
}

void TestHotKeySettingsX11::newKeyWorksAtOnce()
{
    testsupport::TempAppData appData;
    Plenvo w;
    w.show();
    // The disclaimer comes up in its own modal loop; the hot keys work after "同意".
    QTimer agree;
    connect(&agree, &QTimer::timeout, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QPushButton *b : top->findChildren<QPushButton *>())
                if (top->isVisible() && b->isVisible() && b->text() == QStringLiteral("同意"))
                    b->click();
    });
    agree.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(w.hotKeysEnabled == 1, testsupport::kBoxWaitMs);
    agree.stop();
    w.settingsRecord()->clickCountdownS = 5; // a key starts or stops a countdown, no clicks
    contClick *page = w.clickPage();
    QVERIFY(page);
    auto *dialog = qobject_cast<SetUp *>(w.settingsDialog.data());
    QVERIFY(dialog);

    auto tap = [](QList<int> vks) {
        QTest::qWait(250); // past the debounce
        for (int vk : vks)
            platform::input().keyDown(vk);
        for (int i = vks.size() - 1; i >= 0; --i)
            platform::input().keyUp(vks[i]);
    };
    tap({ 0x78 }); // F9, the default
    QTRY_VERIFY_WITH_TIMEOUT(page->isBusy(), 10000);
    tap({ 0x78 });
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);

    dialog->setPage(SetUp::kHotKeyPage);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClick(dialog->hotKeyEdits[0], Qt::Key_R, Qt::ControlModifier);
    dialog->okButton.click();
    QCOMPARE(page->startButton()->text(), QString("开始连点(Ctrl + R)"));
    QCOMPARE(page->startButton()->width(), 240);

    tap({ 0x78 });
    QTest::qWait(300);
    QVERIFY(!page->isBusy());
    tap({ 0x11, 'R' });
    QTRY_VERIFY_WITH_TIMEOUT(page->isBusy(), 10000);
    QCOMPARE(w.property("data").toInt(), int(OperationClicking));
    tap({ 0x11, 'R' });
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
    QCOMPARE(w.property("data").toInt(), int(OperationIdle));
}

QTEST_MAIN(TestHotKeySettingsX11)
#include "test_hot_key_settings_x11.moc"
