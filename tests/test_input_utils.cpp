// The small shared functions of the input steps: key translation, clipboard text, random
// integers and opening addresses and paths (through the shell fake; nothing is opened).
#include "engine/my_define_input.h"
#include "platform/fake_clipboard.h"
#include "platform/fake_shell.h"

#include <QTemporaryDir>
#include <QtTest>

class TestInputUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void virtualKeys_data();
    void virtualKeys();
    void clipboardText();
    void randomIntBounds();
    void randomIntCoversRange_data();
    void randomIntCoversRange();
    void openUrl_data();
    void openUrl();
    void openPathAsFileUrl();

private:
    platform::FakeClipboard *m_clipboard = nullptr;
    platform::FakeShell *m_shell = nullptr;
};

void TestInputUtils::initTestCase()
{
    auto clipboard = std::make_unique<platform::FakeClipboard>();
    m_clipboard = clipboard.get();
    platform::setClipboard(std::move(clipboard));
}

void TestInputUtils::cleanupTestCase()
{
    platform::setClipboard(nullptr);
    platform::setShell(nullptr);
}

void TestInputUtils::init()
{
    auto shell = std::make_unique<platform::FakeShell>();
    m_shell = shell.get();
    platform::setShell(std::move(shell));
}

void TestInputUtils::virtualKeys_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("vk");

    QTest::newRow("A") << int(Qt::Key_A) << false << 0x41;
    QTest::newRow("A right-hand") << int(Qt::Key_A) << true << 0x41;
    QTest::newRow("Z") << int(Qt::Key_Z) << false << 0x5A;
    QTest::newRow("0") << int(Qt::Key_0) << false << 0x30;
    QTest::newRow("9") << int(Qt::Key_9) << false << 0x39;
    QTest::newRow("Space") << int(Qt::Key_Space) << false << 0x20;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false << 27;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << false << 9;
    QTest::newRow("Backtab is Tab") << int(Qt::Key_Backtab) << false << 9;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << false << 8;
    QTest::newRow("Return") << int(Qt::Key_Return) << false << 13;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << false << 13;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << false << 45;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << false << 46;
    QTest::newRow("Pause") << int(Qt::Key_Pause) << false << 19;
    QTest::newRow("Print") << int(Qt::Key_Print) << false << 42;
    QTest::newRow("SysReq") << int(Qt::Key_SysReq) << false << 44;
    QTest::newRow("Clear") << int(Qt::Key_Clear) << false << 12;
    QTest::newRow("Home") << int(Qt::Key_Home) << false << 36;
    QTest::newRow("End") << int(Qt::Key_End) << false << 35;
    QTest::newRow("Left") << int(Qt::Key_Left) << false << 37;
    QTest::newRow("Up") << int(Qt::Key_Up) << false << 38;
    QTest::newRow("Right") << int(Qt::Key_Right) << false << 39;
    QTest::newRow("Down") << int(Qt::Key_Down) << false << 40;
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << false << 33;
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << false << 34;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << false << 160;
    QTest::newRow("Shift right-hand") << int(Qt::Key_Shift) << true << 161;
    QTest::newRow("Control") << int(Qt::Key_Control) << false << 162;
    QTest::newRow("Control right-hand") << int(Qt::Key_Control) << true << 163;
    QTest::newRow("Meta") << int(Qt::Key_Meta) << false << 91;
    QTest::newRow("Meta right-hand") << int(Qt::Key_Meta) << true << 92;
    QTest::newRow("Alt") << int(Qt::Key_Alt) << false << 164;
    QTest::newRow("Alt right-hand") << int(Qt::Key_Alt) << true << 165;
    QTest::newRow("CapsLock") << int(Qt::Key_CapsLock) << false << 20;
    QTest::newRow("NumLock is VK_NUMLOCK") << int(Qt::Key_NumLock) << false << 144;
    QTest::newRow("ScrollLock") << int(Qt::Key_ScrollLock) << false << 145;
    QTest::newRow("Menu is VK_APPS") << int(Qt::Key_Menu) << false << 93;
    QTest::newRow("F1") << int(Qt::Key_F1) << false << 112;
    QTest::newRow("F5") << int(Qt::Key_F5) << false << 116;
    QTest::newRow("F12") << int(Qt::Key_F12) << false << 123;
    QTest::newRow("F13") << int(Qt::Key_F13) << false << 0x7C;
    QTest::newRow("F24") << int(Qt::Key_F24) << false << 0x87;

    // Punctuation keys: their Qt codes are characters, which as virtual keys name other keys.
    QTest::newRow("period, not Delete") << int(Qt::Key_Period) << false << 0xBE;
    QTest::newRow("comma, not Snapshot") << int(Qt::Key_Comma) << false << 0xBC;
    QTest::newRow("minus, not Insert") << int(Qt::Key_Minus) << false << 0xBD;
    QTest::newRow("slash, not Help") << int(Qt::Key_Slash) << false << 0xBF;
    QTest::newRow("semicolon") << int(Qt::Key_Semicolon) << false << 0xBA;
    QTest::newRow("equal") << int(Qt::Key_Equal) << false << 0xBB;
    QTest::newRow("apostrophe, not Right") << int(Qt::Key_Apostrophe) << false << 0xDE;
    QTest::newRow("bracket left, not Windows key") << int(Qt::Key_BracketLeft) << false << 0xDB;
    QTest::newRow("backslash") << int(Qt::Key_Backslash) << false << 0xDC;
    QTest::newRow("bracket right, not Apps") << int(Qt::Key_BracketRight) << false << 0xDD;
    QTest::newRow("grave, not numpad 0") << int(Qt::Key_QuoteLeft) << false << 0xC0;
    // Shifted characters are typed on the keys that carry them.
    QTest::newRow("exclam, not PageUp") << int(Qt::Key_Exclam) << false << int('1');
    QTest::newRow("at") << int(Qt::Key_At) << false << int('2');
    QTest::newRow("dollar, not Home") << int(Qt::Key_Dollar) << false << int('4');
    QTest::newRow("percent, not Left") << int(Qt::Key_Percent) << false << int('5');
    QTest::newRow("ampersand, not Up") << int(Qt::Key_Ampersand) << false << int('7');
    QTest::newRow("paren left, not Down") << int(Qt::Key_ParenLeft) << false << int('9');
    QTest::newRow("paren right") << int(Qt::Key_ParenRight) << false << int('0');
    QTest::newRow("underscore") << int(Qt::Key_Underscore) << false << 0xBD;
    QTest::newRow("plus") << int(Qt::Key_Plus) << false << 0xBB;
    QTest::newRow("colon") << int(Qt::Key_Colon) << false << 0xBA;
    QTest::newRow("quote") << int(Qt::Key_QuoteDbl) << false << 0xDE;
    QTest::newRow("less") << int(Qt::Key_Less) << false << 0xBC;
    QTest::newRow("greater") << int(Qt::Key_Greater) << false << 0xBE;
    QTest::newRow("question") << int(Qt::Key_Question) << false << 0xBF;
    QTest::newRow("tilde") << int(Qt::Key_AsciiTilde) << false << 0xC0;
    QTest::newRow("brace left") << int(Qt::Key_BraceLeft) << false << 0xDB;
    QTest::newRow("bar") << int(Qt::Key_Bar) << false << 0xDC;
    QTest::newRow("brace right") << int(Qt::Key_BraceRight) << false << 0xDD;
}

void TestInputUtils::virtualKeys()
{
    QFETCH(int, qtKey);
    QFETCH(bool, right);
    QFETCH(int, vk);
    QCOMPARE(MyDefine::qtKeyToVirtualKey(qtKey, right), vk);
}

void TestInputUtils::clipboardText()
{
    const QString text = QStringLiteral("输入文字 and text");
    const quint64 serial = MyDefine::setClipboardText(text);
    QCOMPARE(MyDefine::clipboardText(), text);
    QVERIFY(platform::clipboard().fetchedSince(serial));
    MyDefine::setClipboardText(QString());
    QCOMPARE(MyDefine::clipboardText(), QString());
    QCOMPARE(m_clipboard->history().last(), QString());
}

void TestInputUtils::randomIntBounds()
{
    QCOMPARE(MyDefine::randomInt(5, 5), 5);
    QCOMPARE(MyDefine::randomInt(-7, -7), -7);
    for (int i = 0; i < 200; ++i) {
        const int swapped = MyDefine::randomInt(10, 3);
        QVERIFY(swapped >= 3 && swapped <= 10);
    }
    const int extreme = MyDefine::randomInt(INT_MIN, INT_MAX); // no overflow in the range
    Q_UNUSED(extreme);
}

void TestInputUtils::randomIntCoversRange_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("-3..3") << -3 << 3;
    QTest::newRow("3..-3 swapped") << 3 << -3;
}

void TestInputUtils::randomIntCoversRange()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QSet<int> seen;
    for (int i = 0; i < 2000 && seen.size() < 7; ++i) {
        const int v = MyDefine::randomInt(a, b);
        QVERIFY(v >= -3 && v <= 3);
        seen.insert(v);
    }
    QCOMPARE(seen.size(), 7);
}

void TestInputUtils::openUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://www.example.com/a?b=c" << true << "https://www.example.com/a?b=c";
    QTest::newRow("blanks and line break") << "  https://example.com/\n" << true << "https://example.com/";
    QTest::newRow("no scheme") << "www.example.com" << true << "http://www.example.com";
    QTest::newRow("chinese path") << "https://example.com/中文" << true << "https://example.com/中文";
    QTest::newRow("option-like") << "--help" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("blanks only") << "   " << false << "";
}

void TestInputUtils::openUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, opened);
    QCOMPARE(MyDefine::openUrl(text), ok);
    const QList<QUrl> urls = m_shell->opened();
    if (opened.isEmpty()) {
        QVERIFY(urls.isEmpty());
    } else {
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls[0], QUrl(opened));
        QVERIFY(!urls[0].isRelative());
    }
    m_shell->setResult(false);
    QVERIFY(!MyDefine::openUrl("https://example.com")); // no program took it
}

void TestInputUtils::openPathAsFileUrl()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file whose name would read as an option if it reached the opener as a bare word.
    const QString file = dir.filePath("-n 文件 #1.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    auto &shell = platform::shell();
    QVERIFY(shell.openPath(file));
    QVERIFY(shell.openPath(dir.path()));
    QVERIFY(!shell.openPath(dir.filePath("missing.txt")));
    QVERIFY(!shell.openPath(QString()));
    const QList<QUrl> urls = m_shell->opened();
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls[0].scheme(), QString("file"));
    QCOMPARE(urls[0].toLocalFile(), file);
    QCOMPARE(urls[1].toLocalFile(), dir.path());
}

QTEST_MAIN(TestInputUtils)
#include "test_input_utils.moc"
