/*
 * Translates X key symbols in two independent ways: into the virtual key that was pressed and into
 * the character it types. A symbol may have both, one or neither, and 0 stands for none in each.
 */
#include "Platform/X11/X11KeyMap.h"

#include "Platform/Win32/Win32.h"

#include <X11/keysym.h>

namespace Velmo::Platform::X11::Detail
{
using namespace Velmo::Win32;

int VirtualKey(unsigned long symbol)
{
    // Both cases of a letter give the same virtual key, the capital's code: XK_a and XK_A both
    // give 'A'. Shift is therefore not visible in the result.
    if (symbol >= XK_a && symbol <= XK_z)
        return int('A' + (symbol - XK_a));
    if (symbol >= XK_A && symbol <= XK_Z)
        return int(symbol);
    if (symbol >= XK_0 && symbol <= XK_9)
        return int(symbol);
    // Function keys are consecutive on both sides, so the distance carries over: XK_F5 is 4 past
    // XK_F1 and gives VK_F1 + 4.
    if (symbol >= XK_F1 && symbol <= XK_F24)
        return VK_F1 + int(symbol - XK_F1);
    switch (symbol)
    {
    case XK_BackSpace: return VK_BACK;
    // Shift+Tab usually arrives as XK_ISO_Left_Tab, which must still count as Tab.
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return 0x23;
    case XK_Home: return 0x24;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return VK_MENU;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    default: return 0;
    }
}

char16_t KeyCharacter(unsigned long symbol)
{
    // Latin-1 symbols equal their character codes; the gap from 0x7F to 0x9F leaves out control
    // characters.
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF))
        return char16_t(symbol);
    // Unicode symbols are the code point plus 0x01000000, so 0x010020AC gives 0x20AC. The range
    // ends at 0x0100FFFF because one char16_t holds no more.
    if (symbol >= 0x01000100 && symbol <= 0x0100FFFF)
        return char16_t(symbol - 0x01000000);
    return 0;
}
} // namespace Velmo::Platform::X11::Detail
