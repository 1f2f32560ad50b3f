#pragma once

#include "Velmo/GUI/NativeKeyboardTarget.h"
#include "Velmo/GUI/NativeWidgetEventsHandler.h"
#include "Velmo/GUI/WindowBase.h"

namespace Velmo::GUI
{

// A top-level window whose messages go to replaceable events and keyboard
// targets; by default both hand everything back to the window's default
// processing. Tab moves the focus among the child windows; keys the keyboard
// target does not accept are posted on to the owner window, so the host's
// shortcuts keep working while the window has the focus. GUI thread only.
class CWindow : public CWindowBase
{
public:
    CWindow();

    void DispatchEvent(INativeEvent& event) override;
    virtual IWidgetEventsTarget& GetWidgetEventsTarget() { return eventsHandler; }
    virtual IKeyboardTarget& GetKeyboardTarget() { return keyboardTarget; }

protected:
    // Focuses the next (Shift: previous) enabled tab-stop child, wrapping around.
    void MoveFocus();
    // A key-down the target refused: true when it makes a character the target accepts.
    bool AcceptsTranslatedCharacter(INativeEvent& event, IKeyboardTarget& target);

    CNativeWidgetEventsHandler eventsHandler;
    CNativeKeyboardTarget keyboardTarget;
};

} // namespace Velmo::GUI
