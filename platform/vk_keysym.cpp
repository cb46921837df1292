/*
 * Maps a Windows virtual-key code to the X keysym of the same key: contiguous ranges (letters,
 * digits, keypad digits, function keys) by offset from their first keysym, the rest case by case,
 * with 0 for codes that have no counterpart.
 */
#include "platform/vk_keysym.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace platform {

unsigned long keysymForVirtualKey(int vk)
{
    // 'C' (0x43) gives XK_a + 2, which is XK_c.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A'); // the key, not the shifted letter: Shift is pressed apart
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    // 0x63 gives XK_KP_0 + 3, XK_KP_3; the offsets work because each of these X keysym blocks is
    // consecutive.
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + (vk - 0x60);
    // 0x7B gives XK_F1 + 11, which is XK_F12.
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70); // F1 .. F24

    switch (vk) {
    case 0x03: return XK_Cancel;
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0C: return XK_Clear;
    case 0x0D: return XK_Return;
    // The generic Shift, Control and Alt codes give the left key's keysym, the same as their
    // left-hand codes further down.
    case 0x10: return XK_Shift_L;
    case 0x11: return XK_Control_L;
    case 0x12: return XK_Alt_L;
    case 0x13: return XK_Pause;
    case 0x14: return XK_Caps_Lock;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x29: return XK_Select;
    case 0x2A: return XK_Print;
    case 0x2B: return XK_Execute;
    // Two codes share XK_Print, so the map is not one-to-one.
    case 0x2C: return XK_Print; // VK_SNAPSHOT
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x2F: return XK_Help;
    case 0x5B: return XK_Super_L;
    case 0x5C: return XK_Super_R;
    case 0x5D: return XK_Menu;
    case 0x5F: return XF86XK_Sleep;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6C: return XK_KP_Separator;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0x90: return XK_Num_Lock;
    case 0x91: return XK_Scroll_Lock;
    case 0xA0: return XK_Shift_L;
    case 0xA1: return XK_Shift_R;
    case 0xA2: return XK_Control_L;
    case 0xA3: return XK_Control_R;
    case 0xA4: return XK_Alt_L;
    case 0xA5: return XK_Alt_R;
    // These browser and media keys, like Sleep above, come from the XF86 keysym set, which the
    // core set lacks.
    case 0xA6: return XF86XK_Back;
    case 0xA7: return XF86XK_Forward;
    case 0xA8: return XF86XK_Refresh;
    case 0xA9: return XF86XK_Stop;
    case 0xAA: return XF86XK_Search;
    case 0xAB: return XF86XK_Favorites;
    case 0xAC: return XF86XK_HomePage;
    case 0xAD: return XF86XK_AudioMute;
    case 0xAE: return XF86XK_AudioLowerVolume;
    case 0xAF: return XF86XK_AudioRaiseVolume;
    case 0xB0: return XF86XK_AudioNext;
    case 0xB1: return XF86XK_AudioPrev;
    case 0xB2: return XF86XK_AudioStop;
    case 0xB3: return XF86XK_AudioPlay;
    case 0xB4: return XF86XK_Mail;
    case 0xBA: return XK_semicolon;    // VK_OEM_1
    case 0xBB: return XK_equal;        // VK_OEM_PLUS
    case 0xBC: return XK_comma;        // VK_OEM_COMMA
    case 0xBD: return XK_minus;        // VK_OEM_MINUS
    case 0xBE: return XK_period;       // VK_OEM_PERIOD
    case 0xBF: return XK_slash;        // VK_OEM_2
    case 0xC0: return XK_grave;        // VK_OEM_3
    case 0xDB: return XK_bracketleft;  // VK_OEM_4
    case 0xDC: return XK_backslash;    // VK_OEM_5
    case 0xDD: return XK_bracketright; // VK_OEM_6
    case 0xDE: return XK_apostrophe;   // VK_OEM_7
    case 0xE2: return XK_less;         // VK_OEM_102
    // Any other code, including the gaps between the ranges above, gives 0, the "no keysym"
    // answer.
    default: return 0;
    }
}

} // namespace platform
