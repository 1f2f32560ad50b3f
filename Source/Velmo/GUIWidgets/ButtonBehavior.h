#pragma once

// The gesture every skin button and switch shares, whatever its kind does with it: a press
// holds the button, a release over it lets go and commits, leaving while held lets go without
// committing and coming back before the release holds it again. A button that gets disabled
// while held lets go. Each kind says what holding and letting go mean; the settings of every
// kind live here, each with its getter. UI thread only; lives inside its widget.

#include "Velmo/Core/Command.h"

namespace Velmo::GUI
{
class IWidgetBase;
}

namespace Velmo::DataModel::GUIWidgets
{

class CButtonBehavior
{
public:
    // What one kind of button does with the gesture.
    class IKind
    {
    public:
        virtual ~IKind() = default;
        virtual bool IsHeld() const = 0;
        // Button 0 is the left one (and the keys), 1 the right one; `fresh` is false when a
        // gesture that left the button comes back.
        virtual void OnHold(int button, bool fresh) = 0;
        virtual void OnLetGo(int button, bool commit) = 0;
        // Whether being disabled also forgets a press that left the button (so that coming
        // back does not hold it again).
        virtual bool ForgetsPressWhenDisabled() const { return true; }
    };

    // The widget is watched for its mouse, capture and enable state; both outlive the behaviour.
    CButtonBehavior(GUI::IWidgetBase* widget, IKind& kind);
    ~CButtonBehavior();
    CButtonBehavior(const CButtonBehavior&) = delete;
    CButtonBehavior& operator=(const CButtonBehavior&) = delete;

    bool IsHeld() const { return kind.IsHeld(); }
    // Holds the button unless it is held already.
    void Hold(int button, bool fresh);
    // Lets go of a held button.
    void LetGo(int button, bool commit);
    // The mouse button went up: lets go, committing when the pointer is over the button.
    void Release(int button);
    // The pointer left: a held button lets go and, while it keeps the mouse captured, is
    // held again when the pointer comes back.
    void Leave();
    void Enter();
    // Ends a gesture under way without committing.
    void Cancel();

    // Param buttons: the last position is followed by the first (else it stays at the last).
    void SetLoop(bool newLoop) { loop = newLoop; }
    bool GetLoop() const { return loop; }
    // Param buttons: the modifier whose click resets the param (0: none).
    void SetResetModifierKey(int modifier) { resetModifier = modifier; }
    int GetResetModifierKey() const { return resetModifier; }
    // Action buttons: the action runs on the press rather than on the release.
    void SetExecuteOnMouseDown(bool execute) { executeOnMouseDown = execute; }
    bool GetExecuteOnMouseDown() const { return executeOnMouseDown; }

private:
    void OnWidgetEnableChanged();

    GUI::IWidgetBase* widget;
    IKind& kind;
    bool pressedOutside = false;
    bool loop = true;
    int resetModifier = 0;
    bool executeOnMouseDown = false;
    Core::TCommand<CButtonBehavior> enableCommand{this, &CButtonBehavior::OnWidgetEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
