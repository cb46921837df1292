#include "platform/qt_keysym.h"

#include <Qt>

#include <X11/keysym.h>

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
    // Character keys: Qt names letters by their capital, X by the unshifted letter (both sit
    // on one keycode, but the lower-case keysym is the key's own).
    if (qtKey >= 'A' && qtKey <= 'Z')
        return { static_cast<unsigned long>(qtKey - 'A' + 'a') };
    // Latin-1 keysyms equal their code points; other characters are 0x01000000 + code point.
    if (qtKey < 0x20 || (qtKey >= 0x7f && qtKey < 0xa0))
        return {};
    if (qtKey <= 0xff)
        return { static_cast<unsigned long>(qtKey) };
    return { 0x01000000ul + static_cast<unsigned long>(qtKey) };
}

} // namespace platform
