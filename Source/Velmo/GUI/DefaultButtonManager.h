#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/GUI/GUIObjects.h"

#include <vector>

namespace Velmo::GUI
{

// Keeps track of a window's push buttons: the one that last gained or lost
// the focus becomes the default button, which Enter in the window clicks.
// Buttons are not owned; each one's focus command is owned by its focus event
// once subscribed. GUI thread only; not copyable.
class CDefaultButtonManager
{
public:
    CDefaultButtonManager() = default;
    CDefaultButtonManager(const CDefaultButtonManager&) = delete;
    CDefaultButtonManager& operator=(const CDefaultButtonManager&) = delete;
    virtual ~CDefaultButtonManager();

    // Follows the button's focus event from now on.
    void AddButton(IButton* button);
    // Registers a button not yet known, tells the old default and the new
    // one; null clears the default without telling anybody.
    void SetDefaultButton(IButton* button);
    IButton* GetDefaultButton() const { return defaultButton; }
    // Unsubscribes and destroys every focus command; the default stays as it is.
    void Clear();

private:
    class CButtonFocusCommand : public Core::ICommand
    {
    public:
        CButtonFocusCommand(CDefaultButtonManager* manager, IButton* button) : manager(manager), button(button) {}
        void Execute() override { manager->SetDefaultButton(button); }

    private:
        CDefaultButtonManager* manager;
        IButton* button;
    };

    struct Entry
    {
        IButton* button;
        Core::ICommand* command;
    };

    IButton* defaultButton = nullptr;
    std::vector<Entry> buttons;
};

} // namespace Velmo::GUI
