// The real Plenvo under keyboard layouts other than US: the auto-click hot key of its settings
// starts the countdown (a window over the whole screen) and stops it again, under the layout it
// started with and after the layout changes while it runs. Changes the X server's layout, so it
// runs on a server of its own (desktop_session).
#include "app/state_file.h"
#include "platform/registry_settings.h"
#include "support/app_process.h"
#include "support/app_start.h"
#include "support/keyboard_layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <X11/keysym.h>

using testsupport::AppProcess;
using testsupport::AppSandbox;
using testsupport::setKeyboardLayout;

namespace {

// Ctrl with the key that types keysym, past the hot keys' debounce.
void pressWithCtrl(unsigned long keysym)
{
    QTest::qWait(250);
    testsupport::pressKeysym(XK_Control_L, keysym);
}

} // namespace

class TestHotKeyLayoutsAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void hotKeyStartsTheCountdown_data();
    void hotKeyStartsTheCountdown();

private:
    AppSandbox m_sandbox;
};

void TestHotKeyLayoutsAppX11::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
    m_sandbox.setServerBase("http://127.0.0.1:9");
    qputenv("PLENVO_REGISTRY_ROOT", m_sandbox.registryRoot().toLocal8Bit());
    platform::RegistrySettings product(platform::kProductKeyPath);
    product.setValue(QStringLiteral("deviceCode"), QStringLiteral("S-1-5-21-1-2-3KWZT"));
    QVERIFY(product.sync());
    QVERIFY(QDir().mkpath(m_sandbox.appDataPath()));
}

void TestHotKeyLayoutsAppX11::cleanup()
{
    QVERIFY(setKeyboardLayout(QStringLiteral("us")));
}

void TestHotKeyLayoutsAppX11::hotKeyStartsTheCountdown_data()
{
    QTest::addColumn<QString>("startLayout");
    QTest::addColumn<QString>("laterLayout"); // set while it runs; empty: none
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("keysym");
    QTest::newRow("de") << "de" << QString() << int(Qt::Key_Y) << "Ctrl + Y" << uint(XK_y);
    QTest::newRow("fr") << "fr" << QString() << int(Qt::Key_A) << "Ctrl + A" << uint(XK_a);
    QTest::newRow("ru") << "ru" << QString() << 0x424 << "Ctrl + Ф" << uint(XK_Cyrillic_ef);
    QTest::newRow("us, then de") << "us"
                                 << "de" << int(Qt::Key_Y) << "Ctrl + Y" << uint(XK_y);
    QTest::newRow("us, then fr") << "us"
                                 << "fr" << int(Qt::Key_A) << "Ctrl + A" << uint(XK_a);
    QTest::newRow("us, then ru") << "us"
                                 << "ru" << int(Qt::Key_Period) << "Ctrl + ." << uint(XK_period);
}

void TestHotKeyLayoutsAppX11::hotKeyStartsTheCountdown()
{
    QFETCH(QString, startLayout);
    QFETCH(QString, laterLayout);
    QFETCH(int, qtKey);
    QFETCH(QString, text);
    QFETCH(uint, keysym);

    SetUpRecord settings = statefile::withFirstStartDefaults(SetUpRecord(), m_sandbox.root() + "/out");
    settings.showFloatingBall = 0;
    settings.autoHideMainWindow = 0;
    settings.clickCountdownS = 5;
    HotKeyData &slot = settings.hotKeys[0];
    MyDefine::setFieldText(slot.keyText, sizeof slot.keyText, text);
    slot.modifier = Qt::ControlModifier;
    slot.key = qtKey;
    QVERIFY(statefile::save(m_sandbox.stateFilePath(), statefile::serialize(settings, {})));

    QVERIFY(setKeyboardLayout(startLayout));
    auto app = testsupport::startAccepted(m_sandbox);
    QVERIFY(app);
    if (!laterLayout.isEmpty())
        QVERIFY(setKeyboardLayout(laterLayout));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    auto countdownShows = [&] {
        for (const auto &w : app->viewableWindows())
            if (w.geometry.size() == screen)
                return true;
        return false;
    };
    // A layout changed a moment ago reaches the program shortly after: press until it answers,
    // each press given time enough that a late answer is not taken back by the next.
    QElapsedTimer waited;
    waited.start();
    while (!countdownShows() && waited.elapsed() < 30000) {
        pressWithCtrl(keysym);
        QTest::qWaitFor(countdownShows, laterLayout.isEmpty() ? 15000 : 4000);
    }
    QVERIFY2(countdownShows(), "the hot key started no countdown");
    pressWithCtrl(keysym);
    QTRY_VERIFY_WITH_TIMEOUT(!countdownShows(), 10000);
    app->terminate();
    QVERIFY(app->waitForExit(30000));
}

QTEST_MAIN(TestHotKeyLayoutsAppX11)
#include "test_hot_key_layouts_app_x11.moc"
