#include "platform/qt_keysym.h"

#include <QChar>

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace platform {

QVector<unsigned long> keysymsForQtKey(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return { XK_F1 + static_cast<unsigned long>(qtKey - Qt::Key_F1) };
    switch (qtKey) {
    case Qt::Key_Escape: return { XK_Escape };
    case Qt::Key_Tab: return { XK_Tab };
    case Qt::Key_Backspace: return { XK_BackSpace };
    case Qt::Key_Return:
    case Qt::Key_Enter: return { XK_Return, XK_KP_Enter };
    case Qt::Key_Delete: return { XK_Delete };
    default: break;
    }
    if (qtKey <= 0 || (qtKey & 0x01000000) || qtKey > 0x10ffff)
        return {};
    if (qtKey < 0x20 || (qtKey >= 0x7f && qtKey < 0xa0) || (qtKey >= 0xd800 && qtKey < 0xe000))
        return {};
    // Qt names a letter key by its capital, X by the small letter on the key's first level.
    // Layouts hold a letter as its legacy keysym where one exists (Cyrillic_ef, not U+0444),
    // some as the Unicode keysym: every form of both is looked up.
    QVector<unsigned long> keysyms;
    const auto add = [&keysyms](unsigned long keysym) {
        if (keysym != 0 && !keysyms.contains(keysym))
            keysyms.append(keysym);
    };
    const uint capital = uint(qtKey);
    for (uint c : { QChar::toLower(capital), capital }) {
        add(xkb_utf32_to_keysym(c));
        if (c > 0xff)
            add(0x01000000ul + c);
    }
    return keysyms;
}

} // namespace platform
