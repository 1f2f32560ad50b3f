#pragma once

// A modal dialog that asks the user to pick one item of a list: a title, a prompt, a drop-down
// list and OK and Cancel, over an owner window (or the active window). GUI thread only.

#include <string>
#include <vector>

#include "Platform/Win32/ChoiceForm.h"

namespace Velmo::Audio::Plugin
{

class CDropDownDialog
{
public:
    // The list's control identifier inside the dialog's window.
    static constexpr int ListId = Win32::kChoiceListId;

    CDropDownDialog(std::string title, std::string prompt, std::vector<std::string> items);
    CDropDownDialog(const CDropDownDialog&) = delete;
    CDropDownDialog& operator=(const CDropDownDialog&) = delete;

    // Runs the dialog; true when the user confirmed, with `chosen` the index of the item picked
    // (-1: none). The first item is chosen when it opens.
    bool Show(Win32::HWND owner, int& chosen);

private:
    std::string title;
    std::string prompt;
    std::vector<std::string> items;
};

} // namespace Velmo::Audio::Plugin
