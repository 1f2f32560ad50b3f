/*
 * Answers modifier and button queries by testing bits of the key state stored in the event, not
 * the live keyboard.
 */
#include "Velmo/GUI/DragDropMouseEvent.h"

namespace Velmo::GUI
{

bool CDragDropMouseEvent::IsModifierDown(int modifier) const
{
    switch (modifier)
    {
    case 0: return (keys & 0x20) != 0;
    case 1: return (keys & Win32::MK_SHIFT) != 0;
    case 3: return (keys & Win32::MK_CONTROL) != 0;
    // Modifier 2 matches no case, so it reads as not down, like any unknown number.
    default: return false;
    }
}

bool CDragDropMouseEvent::IsButtonDown(int button) const
{
    switch (button)
    {
    case 0: return (keys & Win32::MK_LBUTTON) != 0;
    case 1: return (keys & Win32::MK_RBUTTON) != 0;
    case 2: return (keys & Win32::MK_MBUTTON) != 0;
    case 3: return (keys & (Win32::MK_XBUTTON1 | Win32::MK_XBUTTON2)) != 0;
    default: return false;
    }
}

} // namespace Velmo::GUI
