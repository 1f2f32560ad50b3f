#pragma once

#include "Platform/Win32/Win32.h"

#include <string>
#include <vector>

// A modal choice among texts as a window of the layer: a captioned form centred over the
// owner's top-level window (disabled while it runs) with a prompt, a drop-down list with the
// first item chosen, OK and Cancel. Up and Down step the choice, typing jumps to the first item
// that starts with the typed letters, Return confirms, Escape or the close box cancels. Its
// modal loop is RunModalWindow's: a person in front of a presenter answers it, or the modal
// answerer through the same keys (Choose: the item numbered `choice`, reached with Tab, Home
// and Down, then Return; Cancel: Escape). GUI thread.
namespace Velmo::Win32
{
constexpr int kChoiceListId = 100;

enum class ChoiceFormEnd
{
    Confirmed,   // `chosen` is the index of the item picked
    Cancelled,   // by the user, the answerer, or a WM_QUIT
    Unattended,  // nobody was there to answer: the unattended policy cancelled it
    Unavailable, // the form could not be made
};
// UTF-8 texts; a null owner centres the form over the screen.
ChoiceFormEnd RunChoiceForm(HWND owner, const char* title, const char* prompt, const std::vector<std::string>& items,
                            int& chosen);
// Whether `window` is such a form: the choice an answerer gives it numbers an item of its list.
bool IsChoiceForm(HWND window);
} // namespace Velmo::Win32
