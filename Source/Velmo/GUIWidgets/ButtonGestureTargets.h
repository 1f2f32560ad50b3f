#pragma once

// The mouse and keys every skin button and switch shares, under the user control of its kind
// (CButtonUserControl, CToggleSwitchUserControl, CActionButtonUserControl): a press of the left
// button (or a hold key) holds the button through the shared gesture (CButtonBehavior), a
// release over it commits, leaving while held lets go and coming back before the release holds
// it again; each gesture is one capture of the kind's controls. The kind says what holding and
// letting go mean and what else it takes: the right button as a second gesture (action buttons),
// a reset of its param on the key 'd', a right click or a click with the reset modifier (param
// buttons). UI thread only.

#include "Velmo/Core/Enable.h"
#include "Velmo/GUIWidgets/ButtonBehavior.h"
#include "Velmo/GUI/DelegatingTargets.h"

namespace Velmo::GUI
{
class IWidgetBase;
}

namespace Velmo::DataModel::GUIWidgets
{

class CButtonGestureTargets : public GUI::CMouseTarget, public GUI::CKeyboardTarget, public Core::CEnable
{
public:
    // What one kind of button does with the gesture and with the input beside it.
    class IKind : public CButtonBehavior::IKind
    {
    public:
        // Whether the right mouse button drives the gesture as button 1 (else it only passes on).
        virtual bool HoldsOnRightButton() const { return false; }
        // Whether the widget's own targets hear of a press, release, entry or exit before the
        // gesture does (a double click always comes to the gesture first).
        virtual bool PassesMouseOnFirst() const { return false; }
        // A key that holds the button while down and lets go, committing, when up (by default
        // Return, an arrow or a page key).
        virtual bool IsHoldKey(const GUI::IKeyEvent& event) const;
        // Whether the kind resets its param; a reset is one capture from BeginReset to EndReset.
        virtual bool Resets() const { return false; }
        virtual void BeginReset() {}
        virtual void EndReset() {}
        // The modifiers of a left press or release (a param button's fine mode).
        virtual void OnLeftButtonModifiers(const GUI::IMouseEvent&) {}
    };

    // The widget is watched for its mouse, capture and enable state; it and the kind outlive
    // the control.
    CButtonGestureTargets(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::IWidgetBase* widget,
                          IKind& kind);
    ~CButtonGestureTargets() override;
    CButtonGestureTargets(const CButtonGestureTargets&) = delete;
    CButtonGestureTargets& operator=(const CButtonGestureTargets&) = delete;

    CButtonBehavior& GetBehavior() { return behavior; }
    const CButtonBehavior& GetBehavior() const { return behavior; }
    // Ends a gesture under way without committing.
    void Cancel();

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    void OnRButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;

protected:
    // Holds, or lets go (committing with `commit`), button 0 (left and keys) or 1 (right).
    void Push(bool pushed, bool commit, int button);

private:
    void Press(int button, const GUI::IMouseEvent& event);
    void Release(int button, const GUI::IMouseEvent& event);
    void Reset();
    bool IsResetKey(const GUI::IKeyEvent& event) const;
    // Runs the gesture's part and the next targets' part of one mouse event in the kind's order.
    template <class Gesture, class Next>
    void InOrder(Gesture gesture, Next next)
    {
        if (kind.PassesMouseOnFirst())
        {
            next();
            gesture();
        }
        else
        {
            gesture();
            next();
        }
    }

    IKind& kind;
    CButtonBehavior behavior;
};

} // namespace Velmo::DataModel::GUIWidgets
