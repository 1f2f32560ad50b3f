#pragma once
// Menus as text for tests.
#include "Platform/Win32/Menus.h"
#include "Platform/Win32/Win32.h"

#include <string>

namespace Velmo::Tests
{

// The label of the item at `position`, "<none>" when there is no such item.
inline std::u16string MenuItemLabel(Win32::HMENU menu, int position)
{
    using namespace Win32;
    WCHAR buffer[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = buffer;
    info.cch = 128;
    return GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info) ? std::u16string(buffer) : u"<none>";
}

// The menu as one line: its labels separated by spaces, a checked item prefixed with "*", a
// disabled one with "-" (when asked), a separator shown as "|", and a sub-menu as "name/"
// followed by its own labels in brackets.
inline std::string DescribeMenu(Win32::HMENU menu, bool markDisabled = true)
{
    using namespace Win32;
    std::string text;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        WCHAR buffer[128] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE;
        info.dwTypeData = buffer;
        info.cch = 128;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        if (i > 0)
            text += ' ';
        if ((info.fState & MFS_CHECKED) != 0)
            text += '*';
        if (markDisabled && (info.fState & MFS_DISABLED) != 0)
            text += '-';
        if ((info.fType & MFT_SEPARATOR) != 0)
            text += '|';
        for (const char16_t* c = reinterpret_cast<const char16_t*>(buffer); *c != 0; ++c)
            text += static_cast<char>(*c);
        if (info.hSubMenu != nullptr)
            text += "/[" + DescribeMenu(info.hSubMenu, markDisabled) + "]";
    }
    return text;
}

} // namespace Velmo::Tests
