/*
 * Hands the stored title, prompt and items to the platform's choice form and turns its end state
 * into a bool; the active window stands in for a null owner.
 */
#include "Velmo/GUI/Dialogs/DropDownDialog.h"

namespace Velmo::Audio::Plugin
{

CDropDownDialog::CDropDownDialog(std::string title, std::string prompt, std::vector<std::string> items)
    : title(std::move(title)), prompt(std::move(prompt)), items(std::move(items))
{
}

bool CDropDownDialog::Show(Win32::HWND owner, int& chosen)
{
    return Win32::RunChoiceForm(owner != nullptr ? owner : Win32::GetActiveWindow(), title.c_str(), prompt.c_str(),
                                items, chosen) == Win32::ChoiceFormEnd::Confirmed;
}

} // namespace Velmo::Audio::Plugin
