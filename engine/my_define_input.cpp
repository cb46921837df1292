/*
 * Converts the Qt key codes that key-capture edits store into Windows virtual-key codes, and wraps
 * the platform clipboard, shell and a per-thread random generator for the step runners, the player
 * and the dialogs. Each function stands alone; none keeps state between calls except the random
 * generator of the calling thread.
 */
#include "engine/my_define_input.h"

#include "platform/clipboard.h"
#include "platform/shell.h"

#include <QHash>
#include <QUrl>

#include <random>
#include <utility>

namespace MyDefine {

namespace {

// Windows virtual keys the table needs beyond letters and digits.
enum : int {
    VK_OEM_1 = 0xBA, // ;:
    VK_OEM_PLUS = 0xBB, // =+
    VK_OEM_COMMA = 0xBC, // ,<
    VK_OEM_MINUS = 0xBD, // -_
    VK_OEM_PERIOD = 0xBE, // .>
    VK_OEM_2 = 0xBF, // /?
    VK_OEM_3 = 0xC0, // `~
    VK_OEM_4 = 0xDB, // [{
    VK_OEM_5 = 0xDC, // \|
    VK_OEM_6 = 0xDD, // ]}
    VK_OEM_7 = 0xDE, // '"
};

// Built once, on the first call, as a function-local static. It lists only the Qt keys whose code
// differs from their virtual key. A shifted character maps to the key it is typed on, so
// Qt::Key_Exclam gives the same code as '1'.
const QHash<int, int> &keyTable()
{
    static const QHash<int, int> table = {
        { Qt::Key_Escape, 27 },
        { Qt::Key_Tab, 9 },
        // Shift+Tab arrives as Backtab with Shift among the modifiers: the key is Tab.
        { Qt::Key_Backtab, 9 },
        { Qt::Key_Backspace, 8 },
        { Qt::Key_Return, 13 },
        { Qt::Key_Enter, 13 },
        { Qt::Key_Insert, 45 },
        { Qt::Key_Delete, 46 },
        { Qt::Key_Pause, 19 },
        { Qt::Key_Print, 42 },
        { Qt::Key_SysReq, 44 },
        { Qt::Key_Clear, 12 },
        { Qt::Key_Home, 36 },
        { Qt::Key_End, 35 },
        { Qt::Key_Left, 37 },
        { Qt::Key_Up, 38 },
        { Qt::Key_Right, 39 },
        { Qt::Key_Down, 40 },
        { Qt::Key_PageUp, 33 },
        { Qt::Key_PageDown, 34 },
        { Qt::Key_CapsLock, 20 },
        { Qt::Key_NumLock, 144 },
        { Qt::Key_ScrollLock, 145 },
        { Qt::Key_Menu, 93 },
        // Punctuation: Qt uses the character's code, which as a virtual key names another key
        // ("." would be Delete). The shifted characters are typed on the same keys (US layout).
        { Qt::Key_Semicolon, VK_OEM_1 },
        { Qt::Key_Colon, VK_OEM_1 },
        { Qt::Key_Equal, VK_OEM_PLUS },
        { Qt::Key_Plus, VK_OEM_PLUS },
        { Qt::Key_Comma, VK_OEM_COMMA },
        { Qt::Key_Less, VK_OEM_COMMA },
        { Qt::Key_Minus, VK_OEM_MINUS },
        { Qt::Key_Underscore, VK_OEM_MINUS },
        { Qt::Key_Period, VK_OEM_PERIOD },
        { Qt::Key_Greater, VK_OEM_PERIOD },
        { Qt::Key_Slash, VK_OEM_2 },
        { Qt::Key_Question, VK_OEM_2 },
        { Qt::Key_QuoteLeft, VK_OEM_3 },
        { Qt::Key_AsciiTilde, VK_OEM_3 },
        { Qt::Key_BracketLeft, VK_OEM_4 },
        { Qt::Key_BraceLeft, VK_OEM_4 },
        { Qt::Key_Backslash, VK_OEM_5 },
        { Qt::Key_Bar, VK_OEM_5 },
        { Qt::Key_BracketRight, VK_OEM_6 },
        { Qt::Key_BraceRight, VK_OEM_6 },
        { Qt::Key_Apostrophe, VK_OEM_7 },
        { Qt::Key_QuoteDbl, VK_OEM_7 },
        { Qt::Key_Exclam, '1' },
        { Qt::Key_At, '2' },
        { Qt::Key_NumberSign, '3' },
        { Qt::Key_Dollar, '4' },
        { Qt::Key_Percent, '5' },
        { Qt::Key_AsciiCircum, '6' },
        { Qt::Key_Ampersand, '7' },
        { Qt::Key_Asterisk, '8' },
        { Qt::Key_ParenLeft, '9' },
        { Qt::Key_ParenRight, '0' },
    };
    return table;
}

} // namespace

int qtKeyToVirtualKey(int qtKey, bool rightHand)
{
    // Modifiers come first because only they have separate left and right codes; rightHand changes
    // nothing for any other key.
    switch (qtKey) {
    case Qt::Key_Shift: return rightHand ? 161 : 160;
    case Qt::Key_Control: return rightHand ? 163 : 162;
    case Qt::Key_Meta: return rightHand ? 92 : 91;
    case Qt::Key_Alt: return rightHand ? 165 : 164;
    default: break;
    }
    // F13-F24 follow F12 in both numberings; left out, they would send no key at all.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    // The default of value() is the key itself, so Qt::Key_A (0x41) comes back as 0x41, the same
    // code as 'A'.
    return keyTable().value(qtKey, qtKey);
}

quint64 setClipboardText(const QString &text)
{
    return platform::clipboard().setText(text);
}

QString clipboardText()
{
    return platform::clipboard().text();
}

int randomInt(int a, int b)
{
    // uniform_int_distribution needs a <= b, so randomInt(5, 2) is swapped and draws from [2, 5];
    // randomInt(3, 3) always gives 3.
    if (a > b)
        std::swap(a, b);
    // One generator per thread, seeded once from random_device, so runners on different threads
    // share no state and need no lock.
    thread_local std::mt19937 generator { std::random_device {}() };
    return std::uniform_int_distribution<int>(a, b)(generator);
}

bool openUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    QUrl url(trimmed, QUrl::TolerantMode);
    if (url.isRelative())
        url = QUrl::fromUserInput(trimmed);
    return platform::shell().openUrl(url);
}

} // namespace MyDefine
