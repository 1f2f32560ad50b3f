#pragma once

// The mouse and keys of a param button: a click released over the button (or Return, an arrow
// or a page key) moves the param to its next position, wrapping to the first when looping;
// the reset modifier or a right click resets it. Leaving while held cancels, coming back
// resumes. Each gesture is one capture, ended on release or leave also while the button is
// disabled. UI thread only.

#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/GUIWidgets/ButtonBehavior.h"
#include "Velmo/GUI/DelegatingTargets.h"

namespace Velmo::GUI
{
class ILightWidget;
}
namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;

class CButtonUserControl : public GUI::CMouseTarget,
                           public GUI::CKeyboardTarget,
                           public Core::CEnable,
                           private CButtonBehavior::IKind
{
public:
    CButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::ILightWidget* widget,
                       Controls::CParamControl* control, CPushableWidgetState* state);
    ~CButtonUserControl() override;

    CButtonBehavior& GetBehavior() { return behavior; }
    const CButtonBehavior& GetBehavior() const { return behavior; }
    void SetLoop(bool loop) { behavior.SetLoop(loop); }
    bool GetLoop() const { return behavior.GetLoop(); }
    void SetResetModifierKey(int modifier) { behavior.SetResetModifierKey(modifier); }
    int GetResetModifierKey() const { return behavior.GetResetModifierKey(); }
    // Press, or release and (with `advance`) move to the next position.
    void SetPushed(bool pushed, bool advance);
    // Ends a gesture under way without advancing.
    void Cancel();

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;

private:
    // The pushed flag, not the shown state: a disabled button still ends its gesture.
    bool IsHeld() const override;
    void OnHold(int button, bool fresh) override;
    void OnLetGo(int button, bool commit) override;
    void Advance();
    void Reset();
    void Press(const GUI::IMouseEvent& event);
    void Release(const GUI::IMouseEvent& event);

    Controls::CParamControl* control;
    CPushableWidgetState* state;
    CButtonBehavior behavior;
};

} // namespace Velmo::DataModel::GUIWidgets
