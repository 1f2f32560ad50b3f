#pragma once

#include "Platform/Win32/ModalAnswers.h"

#include <functional>
#include <string>
#include <vector>

// The on-screen form of a pop-up menu, run when a person is in front of a presenter: each
// menu level is a captionless pop-up window of the layer (unmanaged on the display), painted
// with the layer's GDI, with its own modal loop on the calling thread. GUI thread only.
namespace Velmo::Win32::Detail
{
// One item of a menu as the on-screen form shows it: the label with its "&" marks and the
// accelerator text after a tab.
struct MenuItemView
{
    std::u16string text;
    bool separator = false;
    bool greyed = false;
    bool checked = false;
    bool radio = false;
    HMENU subMenu = nullptr;
};
// Reads a menu's items in order; asked afresh each time a menu level opens.
using MenuItemReader = std::function<std::vector<MenuItemView>(HMENU)>;

// Shows `menu` at the screen point (x, y), flipped or moved to stay on the screen, and runs it
// until the user chooses an item or dismisses the menu. The mouse highlights the item under
// it, opens sub-menus on hover and chooses with a click (the right button too when
// `rightButton`); a press outside the menu closes it and is not passed on. Keys: Up/Down,
// Right/Left into and out of sub-menus, Return, Escape (one level), Home/End, a mnemonic ("&x")
// chooses its item, another letter moves to the next item starting with it. Separators and
// greyed items cannot be chosen. Choose carries the positions from `menu` down to the chosen
// item; Cancel when dismissed, when the owner goes away, when another window takes the
// mouse, and on WM_QUIT (posted again). The items of each level come from `readItems`.
ModalAnswer RunPopupMenuOnScreen(HMENU menu, int x, int y, HWND owner, bool rightButton,
                                 const MenuItemReader& readItems);
} // namespace Velmo::Win32::Detail
