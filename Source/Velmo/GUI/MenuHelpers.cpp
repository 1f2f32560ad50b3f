/*
 * Inserts a menu item by swapping a converted label into a copy of the caller's record, which
 * stays unchanged.
 */
#include "Velmo/GUI/MenuHelpers.h"

#include "Velmo/System/Utf16Converter.h"

namespace Velmo::GUI
{
using namespace Win32;

BOOL InsertMenuItemUtf8(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW& info, const char* text)
{
    MENUITEMINFOW wide = info;
    System::CUtf16Converter converter;
    // Without MIIM_STRING, dwTypeData passes through as given.
    if (info.fMask & MIIM_STRING)
        wide.dwTypeData = const_cast<WCHAR*>(converter.ToUtf16(text ? text : ""));
    return InsertMenuItemW(menu, item, byPosition, &wide);
}
} // namespace Velmo::GUI
