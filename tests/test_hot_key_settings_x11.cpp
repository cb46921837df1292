// A hot key changed in the settings dialog works as soon as "确定" is pressed, and the key it
// replaced no longer does; a key that could not fire is refused there, and pressing a key that
// is already a hot key in its field stores no modifier alone.
#include "app/auto_click_page.h"
#include "app/hot_key_dispatcher.h"
#include "app/hot_key_widget.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "platform/hot_keys.h"
#include "platform/input.h"
#include "platform/registry_settings.h"
#include "support/app_data.h"
#include "support/modal_watchdog.h"
#include "support/x11_client.h"
#include "widgets/gui_setup.h"
#include "widgets/prompt_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <X11/keysym.h>

namespace {

constexpr unsigned kAltMask = 1u << 3; // X's Mod1Mask; X.h's names clash with QEvent's

// The five slots at their defaults, Ctrl+R in the first.
SetUpRecord recordWithCtrlR()
{
    SetUpRecord r;
    const char *texts[5] = { "Ctrl + R", "F10", "F11", "F5", "F6" };
    const int keys[5] = { Qt::Key_R, Qt::Key_F10, Qt::Key_F11, Qt::Key_F5, Qt::Key_F6 };
    for (int i = 0; i < 5; ++i) {
        MyDefine::setFieldText(r.hotKeys[i].keyText, sizeof r.hotKeys[i].keyText, texts[i]);
        r.hotKeys[i].key = keys[i];
    }
    // Slot 0 is the only one with a modifier, giving Ctrl+R. Slots 1 to 4 keep F10, F11, F5 and F6
    // with no modifier.
    r.hotKeys[0].modifier = Qt::ControlModifier;
    return r;
}

// Copies the record's raw bytes, so comparing two snapshots shows the dialog wrote nothing
// anywhere in the record, not just in the hot-key fields.
QByteArray bytes(const SetUpRecord &r)
{
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

// Presses the virtual keys in order and releases them in reverse, with no wait. It is used only
// where the backend's activation signal is watched, not the dispatcher's debounce.
void tap(const QList<int> &vks)
{
    for (int vk : vks)
        platform::input().keyDown(vk);
    for (int i = vks.size() - 1; i >= 0; --i)
        platform::input().keyUp(vks[i]);
}

// Counts the releases of one key that reach a widget.
class ReleaseCounter : public QObject
{
public:
    // Watches w through an event filter and counts the KeyRelease events whose key() equals key.
    ReleaseCounter(QWidget *w, int key)
        : m_key(key)
    {
        w->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(e)->key() == m_key)
            ++count;
        // Returning false lets every event still reach the widget, so counting does not change
        // what the field records.
        return false;
    }

private:
    int m_key;
};

} // namespace

class TestHotKeySettingsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newKeyWorksAtOnce();
    void keyThatCannotFireIsRefused_data();
    void keyThatCannotFireIsRefused();
    void recorderKeepsTheHeldHotKey();

private:
    // Serves as the registry root for every test. It must outlive them all, because initTestCase
    // writes the product key there once.
    QTemporaryDir m_registry;
};

void TestHotKeySettingsX11::initTestCase()
{
    // The registry root is redirected before any RegistrySettings is built, and the three service
    // URLs point at a local address.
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
    // Every 20 ms, clicks each visible button with that text in any visible top-level window,
    // until the window reports its hot keys enabled.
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

    // Unlike the file-level tap, this one waits 250 ms first, because the dispatcher drops presses
    // that come less than 200 ms after the last accepted one.
    auto tap = [](QList<int> vks) {
        QTest::qWait(250); // past the debounce
        for (int vk : vks)
            platform::input().keyDown(vk);
        for (int i = vks.size() - 1; i >= 0; --i)
            platform::input().keyUp(vks[i]);
    };
    tap({ 0x78 }); // F9, the default
    // F9 toggles the clicker: the first press starts a countdown and makes the page busy, and the
    // second stops it.
    QTRY_VERIFY_WITH_TIMEOUT(page->isBusy(), 10000);
    tap({ 0x78 });
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);

    dialog->setPage(SetUp::kHotKeyPage);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Types Ctrl+R into the first hot-key field. Pressing OK must re-register at once and relabel
    // the start button with the new text, at a width of 240.
    QTest::keyClick(dialog->hotKeyEdits[0], Qt::Key_R, Qt::ControlModifier);
    dialog->okButton.click();
    QCOMPARE(page->startButton()->text(), QString("开始连点(Ctrl + R)"));
    QCOMPARE(page->startButton()->width(), 240);

    // F9 no longer belongs to any slot, so 300 ms later the page is still idle.
    tap({ 0x78 });
    QTest::qWait(300);
    QVERIFY(!page->isBusy());
    tap({ 0x11, 'R' });
    QTRY_VERIFY_WITH_TIMEOUT(page->isBusy(), 10000);
    // The window's data property holds the operation lock: OperationClicking while the countdown
    // runs, then OperationIdle once it stops.
    QCOMPARE(w.property("data").toInt(), int(OperationClicking));
    tap({ 0x11, 'R' });
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
    QCOMPARE(w.property("data").toInt(), int(OperationIdle));
}

void TestHotKeySettingsX11::keyThatCannotFireIsRefused_data()
{
    // Each row puts a combination into one field, and message is the prompt text that OK must show
    // for it, before the fixed suffix. Row 2 relies on the Alt+F8 grab the other client holds in
    // the test body. Row 3 clashes with slot 0's Ctrl+R. Row 4 stores the Control key itself as
    // the key.
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("modifier");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("no key on this layout")
        << 1 << int(Qt::ControlModifier) << 0x424
        << "“录制开始/停止 快捷键”的 Ctrl + Ф 在当前键盘布局上没有对应的按键。";
    QTest::newRow("held by another program") << 2 << int(Qt::AltModifier) << int(Qt::Key_F8)
                                             << "“运行录制开始/停止 快捷键”的 Alt + F8 已被其他程序占用。";
    QTest::newRow("same as another field") << 3 << int(Qt::ControlModifier) << int(Qt::Key_R)
                                           << "“创建宏 快捷键”的 Ctrl + R 与“鼠标连点开始/停止 快捷键”相同。";
    QTest::newRow("modifier alone, stored by an earlier version")
        << 4 << int(Qt::ControlModifier) << int(Qt::Key_Control)
        << "“运行宏开始/停止 快捷键”的 Ctrl +  在当前键盘布局上没有对应的按键。";
}

// Registers the record first so every slot starts Ok, then snapshots it. The field's text,
// modifier and key are set directly, without typing.
void TestHotKeySettingsX11::keyThatCannotFireIsRefused()
{
    QFETCH(int, slot);
    QFETCH(int, modifier);
    QFETCH(int, key);
    QFETCH(QString, message);
    testsupport::OtherXClient other;
    QVERIFY(other.grabKey(kAltMask, XK_F8));
    SetUpRecord r = recordWithCtrlR();
    for (platform::HotKeys::Result result : MyWidget_KEY::registerHotKeys(&r))
        QCOMPARE(result, platform::HotKeys::Result::Ok);
    const QByteArray before = bytes(r);

    SetUp dialog(nullptr, &r);
    dialog.setPage(SetUp::kHotKeyPage);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    MyInputKeyWLineEdit *edit = dialog.hotKeyEdits[slot];
    edit->setText(MyInputKeyWLineEdit::hotKeyText(Qt::KeyboardModifiers(modifier), key));
    edit->modifier = modifier;
    edit->key = key;
    QString shown;
    QTimer watcher;
    // Polls every 10 ms for a modal MyPrompt, copies its label text and hides it, so that the OK
    // click can return.
    connect(&watcher, &QTimer::timeout, [&] {
        if (auto *prompt = qobject_cast<MyPrompt *>(QApplication::activeModalWidget())) {
            shown = prompt->textLabel->text();
            prompt->hide();
        }
    });
    watcher.start(10);
    dialog.okButton.click();
    watcher.stop();

    QCOMPARE(shown.trimmed(), message + "请换一个快捷键。");
    // A refusal keeps the dialog open, leaves the record unchanged byte for byte, and keeps the
    // rejected entry in the field.
    QVERIFY(dialog.isVisible());
    QCOMPARE(bytes(r), before);
    QCOMPARE(edit->text(), MyInputKeyWLineEdit::hotKeyText(Qt::KeyboardModifiers(modifier), key));
    // The stored keys are grabbed again: the first field's still fires, as the record says.
    QSignalSpy fired(&platform::hotKeys(), &platform::HotKeys::activated);
    tap({ 0x11, 'R' });
    QVERIFY(fired.wait(10000));
    QCOMPARE(fired.first().first().toInt(), int(HotKeyClicker));
    dialog.hide();
}

void TestHotKeySettingsX11::recorderKeepsTheHeldHotKey()
{
    SetUpRecord r = recordWithCtrlR();
    for (platform::HotKeys::Result result : MyWidget_KEY::registerHotKeys(&r))
        QCOMPARE(result, platform::HotKeys::Result::Ok);
    SetUp dialog(nullptr, &r);
    dialog.setPage(SetUp::kHotKeyPage);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The dialog must be the active window with the first field focused, so that the typed keys
    // reach the field.
    dialog.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 10000);
    MyInputKeyWLineEdit *edit = dialog.hotKeyEdits[0];
    edit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 10000);
    // Counts the Ctrl releases that reach the field; each marks that a tap has been delivered
    // before the text is checked.
    ReleaseCounter ctrlReleases(edit, Qt::Key_Control);

    // The user presses the field's own combination: the grab takes the R, the field sees Ctrl.
    QSignalSpy fired(&platform::hotKeys(), &platform::HotKeys::activated);
    tap({ 0x11, 'R' });
    QVERIFY(fired.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(ctrlReleases.count, 1, 10000);
    QCOMPARE(edit->text(), QString("Ctrl + R"));
    QCOMPARE(edit->key, int(Qt::Key_R));
    QCOMPARE(edit->modifier, int(Qt::ControlModifier));

    // Ctrl alone, then F4 with Alt: only the key is stored.
    tap({ 0x11 });
    // Ctrl alone is released a second time, yet the text, key and modifier stay as they were.
    QTRY_COMPARE_WITH_TIMEOUT(ctrlReleases.count, 2, 10000);
    QCOMPARE(edit->text(), QString("Ctrl + R"));
    // Alt then F4 reaches the field as a whole, since no hot key holds it.
    tap({ 0x12, 0x73 });
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QString("Alt + F4"), 10000);
    // OK stores the recorded key and modifier in slot 0 and, with nothing refused, hides the
    // dialog.
    dialog.okButton.click();
    QCOMPARE(r.hotKeys[0].key, int(Qt::Key_F4));
    QCOMPARE(r.hotKeys[0].modifier, int(Qt::AltModifier));
    QVERIFY(dialog.isHidden());
}

QTEST_MAIN(TestHotKeySettingsX11)
#include "test_hot_key_settings_x11.moc"
