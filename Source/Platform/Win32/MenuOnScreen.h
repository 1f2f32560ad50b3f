#pragma once

#include "Platform/Win32/ModalAnswers.h"

#include <functional>
#include <string>
#include <vector>

// The form of a pop-up menu, whoever plays the user: each menu level is a captionless pop-up
// window of the layer (unmanaged on the display), painted with the layer's GDI, with its own
// modal loop on the calling thread. GUI thread only.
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
using MenuItemReader = std::function<std::vector<MenuItemView>(HMENU)>;

// What the form asks of the code that tracks the menu.
struct MenuSource
{
    // The items of a menu in order; asked afresh each time a menu level opens.
    MenuItemReader readItems;
    // Whether the tracked menu still exists: the form closes when it goes.
    std::function<bool()> exists;
    // Whoever plays the user (the modal answerer, else the unattended policy): asked each time
    // the thread runs out of messages.
    std::function<ModalAnswer()> ask;
};

// How a run of the form ended.
struct MenuOnScreenEnd
{
    // Choose with the positions from the menu down to the chosen item, else Cancel.
    ModalAnswer answer;
    // The answerer chose `answer.menuPath`, and the menu's keys reached no item that can be
    // chosen there: the menu closed without a choice.
    bool refused = false;
};

// Shows `menu` at the screen point (x, y), flipped or moved to stay on the screen, and runs it
// until the user chooses an item or dismisses the menu. Without a presenter its windows exist
// in the window layer only, and it takes no grab. The mouse highlights the item under
// it, opens sub-menus on hover and chooses with a click (the right button too when
// `rightButton`); a press outside the menu closes it and is not passed on. Keys: Up/Down,
// Right/Left into and out of sub-menus, Return, Escape (one level), Home/End, a mnemonic ("&x")
// chooses its item, another letter moves to the next item starting with it. Separators and
// greyed items cannot be chosen. Whenever the thread has no messages left the source's `ask`
// is asked:
// Wait keeps the menu running; Choose is carried out with a person's keys, posted a level at a
// time (Home and Down to each item of the path, Right into its sub-menu, Return on the last);
// Cancel is Escape once for each open level. Messages posted while those keys are on their way
// wait until the menu ends, ahead of the command it gives. The menu also closes (Cancel) when the owner or the menu goes
// away, when another window takes the mouse, and on WM_QUIT (posted again).
MenuOnScreenEnd RunPopupMenuOnScreen(HMENU menu, int x, int y, HWND owner, bool rightButton, const MenuSource& source);
} // namespace Velmo::Win32::Detail
