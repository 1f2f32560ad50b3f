#pragma once

#include "Platform/Win32/Win32.h"

// Plays the user on a combo box of the window layer (ComboBox.h).
namespace Velmo::Win32::Testing
{
// Opens the list when it is closed (CBN_DROPDOWN) and clicks the item: the
// selection changes first, then the parent gets CBN_SELCHANGE (only when the
// item was not already selected), CBN_SELENDOK and CBN_CLOSEUP. False, and
// nothing happens, for a window that is no enabled combo box or an index that
// names no item.
bool ChooseComboBoxItem(HWND comboBox, int index);
// Opens the list when it is closed and dismisses it: CBN_SELENDCANCEL, then
// CBN_CLOSEUP; the selection stays. False for a window that is no enabled combo box.
bool DismissComboBox(HWND comboBox);
} // namespace Velmo::Win32::Testing
