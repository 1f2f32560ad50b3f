#pragma once

// The mouse and keys of an action button: a left click (or Return) runs the left action on
// release over the button (or on press with "execute on mouse down"), a right click the right
// action; leaving while held cancels, coming back before the release resumes. Every press
// begins a capture on both action controls and every release or leave ends them, also while
// the button is disabled. UI thread only.

#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/GUIWidgets/ButtonBehavior.h"
#include "Velmo/GUI/DelegatingTargets.h"

namespace Velmo::GUI
{
class IWidgetBase;
}
namespace Velmo::DataModel::Controls
{
class CActionControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;

class CActionButtonUserControl : public GUI::CMouseTarget,
                                 public GUI::CKeyboardTarget,
                                 public Core::CEnable,
                                 private CButtonBehavior::IKind
{
public:
    CActionButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::IWidgetBase* widget,
                             Controls::CActionControl* left, Controls::CActionControl* right,
                             CPushableWidgetState* state);
    ~CActionButtonUserControl() override;

    CButtonBehavior& GetBehavior() { return behavior; }
    const CButtonBehavior& GetBehavior() const { return behavior; }
    void SetExecuteOnMouseDown(bool execute) { behavior.SetExecuteOnMouseDown(execute); }
    bool GetExecuteOnMouseDown() const { return behavior.GetExecuteOnMouseDown(); }
    // The one rule of pressing and releasing button 0 (left) or 1 (right).
    void SetPushed(bool pushed, bool execute, int button);
    // Ends a gesture under way without running anything.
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

private:
    // The pushed flag, not the shown state: a disabled button shows state 0 while held, and
    // its release must still end the gesture's captures.
    bool IsHeld() const override;
    void OnHold(int button, bool execute) override;
    void OnLetGo(int button, bool execute) override;

    Controls::CActionControl* controls[2];
    CPushableWidgetState* state;
    CButtonBehavior behavior;
};

} // namespace Velmo::DataModel::GUIWidgets
