#pragma once

#include "Platform/Win32/Menus.h"

// UTF-8 forms of the window layer's menu calls that take text.
namespace Velmo::GUI
{
// InsertMenuItemW with the label given in UTF-8: `text` stands for info.dwTypeData when
// info.fMask has MIIM_STRING (null counts as the empty label).
Win32::BOOL InsertMenuItemUtf8(Win32::HMENU menu, Win32::UINT item, Win32::BOOL byPosition,
                               const Win32::MENUITEMINFOW& info, const char* text);
} // namespace Velmo::GUI
