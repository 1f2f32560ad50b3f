/*
 * Keeps one default button per manager by listening to the focus events of its buttons. Each event
 * runs a command that calls SetDefaultButton, which also registers unknown buttons.
 */
#include "Velmo/GUI/DefaultButtonManager.h"

#include <algorithm>

namespace Velmo::GUI
{

CDefaultButtonManager::~CDefaultButtonManager()
{
    Clear();
}

void CDefaultButtonManager::AddButton(IButton* button)
{
    if (!button)
        return;
    auto* command = new CButtonFocusCommand(this, button);
    button->GetFocusEvent().AddListener(command);
    buttons.push_back({button, command});
}

void CDefaultButtonManager::SetDefaultButton(IButton* button)
{
    if (button)
    {
        const bool known =
            std::any_of(buttons.begin(), buttons.end(), [&](const Entry& entry) { return entry.button == button; });
        if (!known)
            AddButton(button);
        // The old button is cleared first, so choosing the same button again still leaves it set.
        if (defaultButton)
            defaultButton->SetDefault(false);
        button->SetDefault(true);
    }
    defaultButton = button;
}

void CDefaultButtonManager::Clear()
{
    // Calls into every button, so they must still exist here, also when the destructor runs.
    for (Entry& entry : buttons)
        entry.button->GetFocusEvent().RemoveListener(entry.command, true);
    buttons.clear();
}

} // namespace Velmo::GUI
