/*
 * Asks the user to pick one entry of a list in a modal form, with the first entry preselected if
 * there is one.
 */
#include "Velmo/Audio/Plugin/GUI/DropDownDialog.h"

#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"

namespace Velmo::Audio::Plugin
{

CDropDownDialog::CDropDownDialog(std::string title, std::string prompt, std::vector<std::string> items)
    : title(std::move(title)), prompt(std::move(prompt)), items(std::move(items))
{
}

bool CDropDownDialog::Show(Win32::HWND owner, int& chosen)
{
    chosen = -1;
    CModalFormWindow form(title, 380, 160);
    if (!form.Create(owner != nullptr ? owner : Win32::GetActiveWindow()))
        return false;
    form.AddLabel(12, 12, 350, prompt.c_str());
    form.AddList(ListId, 12, 40, 350, items, items.empty() ? -1 : 0);
    if (!form.RunModal())
        return false;
    chosen = form.GetSelection(ListId);
    // Confirming an empty list still returns false, because nothing is selected and the index
    // stays at -1.
    return chosen >= 0;
}

} // namespace Velmo::Audio::Plugin
