// Which X keysyms a hot key stored as a Qt key grabs.
#include "platform/qt_keysym.h"

#include <QtTest>

#include <X11/keysym.h>

using Keysyms = QVector<unsigned long>;

class TestHotKeys : public QObject
{
    Q_OBJECT

private slots:
    void keysyms_data();
    void keysyms();
};

// Each row maps one stored Qt key to the exact, ordered keysym list that keysymsForQtKey must
// return; an empty list means the key grabs nothing.
void TestHotKeys::keysyms_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<Keysyms>("expected");
    QTest::newRow("F1") << int(Qt::Key_F1) << Keysyms { XK_F1 };
    QTest::newRow("F10") << int(Qt::Key_F10) << Keysyms { XK_F10 };
    QTest::newRow("F12") << int(Qt::Key_F12) << Keysyms { XK_F12 };
    // A letter yields its lower-case keysym first, then the upper-case one.
    QTest::newRow("R is the r key") << int(Qt::Key_R) << Keysyms { XK_r, XK_R };
    QTest::newRow("digit") << int(Qt::Key_7) << Keysyms { XK_7 };
    QTest::newRow("Esc") << int(Qt::Key_Escape) << Keysyms { XK_Escape };
    QTest::newRow("Tab") << int(Qt::Key_Tab) << Keysyms { XK_Tab };
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << Keysyms { XK_BackSpace };
    QTest::newRow("Delete") << int(Qt::Key_Delete) << Keysyms { XK_Delete };
    // Return and Enter both grab the main Return key and the keypad Enter.
    QTest::newRow("Return") << int(Qt::Key_Return) << Keysyms { XK_Return, XK_KP_Enter };
    QTest::newRow("Enter") << int(Qt::Key_Enter) << Keysyms { XK_Return, XK_KP_Enter };
    // Punctuation shares its code with unrelated virtual keys ("." is VK_DELETE's 46).
    QTest::newRow("period, not Delete") << int(Qt::Key_Period) << Keysyms { XK_period };
    QTest::newRow("comma") << int(Qt::Key_Comma) << Keysyms { XK_comma };
    QTest::newRow("minus") << int(Qt::Key_Minus) << Keysyms { XK_minus };
    QTest::newRow("slash") << int(Qt::Key_Slash) << Keysyms { XK_slash };
    QTest::newRow("apostrophe") << int(Qt::Key_Apostrophe) << Keysyms { XK_apostrophe };
    QTest::newRow("bracket") << int(Qt::Key_BracketLeft) << Keysyms { XK_bracketleft };
    QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << Keysyms { XK_grave };
    QTest::newRow("space") << int(Qt::Key_Space) << Keysyms { XK_space };
    QTest::newRow("shifted !") << int(Qt::Key_Exclam) << Keysyms { XK_exclam };
    // A lower-case Latin-1 letter gives only its own keysym, while the capital at 0xc9 gives the
    // lower-case one first and then its own.
    QTest::newRow("Latin-1 e acute") << 0xe9 << Keysyms { XK_eacute };
    // Layouts hold letters as legacy keysyms (ru has Cyrillic_ef, not U+0444) or as Unicode ones.
    QTest::newRow("Cyrillic Ef") << 0x424
                                 << Keysyms { XK_Cyrillic_ef, 0x1000444ul, XK_Cyrillic_EF, 0x1000424ul };
    // The order is legacy lower, Unicode lower, legacy upper, Unicode upper. A Unicode keysym is
    // 0x1000000 plus the code point, so U+0436 becomes 0x1000436.
    QTest::newRow("Cyrillic Zhe") << 0x416
                                  << Keysyms { XK_Cyrillic_zhe, 0x1000436ul, XK_Cyrillic_ZHE, 0x1000416ul };
    QTest::newRow("Greek") << 0x3a9 << Keysyms { XK_Greek_omega, 0x10003c9ul, XK_Greek_OMEGA, 0x10003a9ul };
    // Qt names the key by the capital, which fr holds only on a third level.
    QTest::newRow("capital E acute") << 0xc9 << Keysyms { XK_eacute, XK_Eacute };
    // With no legacy keysym, only the Unicode keysym is listed.
    QTest::newRow("no legacy keysym") << 0x10d0 << Keysyms { 0x10010d0ul }; // Georgian
    QTest::newRow("cleared slot") << 0 << Keysyms {};
    QTest::newRow("Insert has no name") << int(Qt::Key_Insert) << Keysyms {};
    QTest::newRow("Backtab") << int(Qt::Key_Backtab) << Keysyms {};
    QTest::newRow("F13") << int(Qt::Key_F13) << Keysyms {};
    QTest::newRow("modifier alone") << int(Qt::Key_Control) << Keysyms {};
    // Key 0, Insert, Backtab, F13, a lone modifier and a negative value all map to nothing.
    QTest::newRow("negative") << -5 << Keysyms {};
}

void TestHotKeys::keysyms()
{
    QFETCH(int, qtKey);
    QFETCH(Keysyms, expected);
    // QVector equality also compares order, so the sequence is checked as well as the set.
    QCOMPARE(platform::keysymsForQtKey(qtKey), expected);
}

QTEST_MAIN(TestHotKeys)
#include "test_hot_keys.moc"
