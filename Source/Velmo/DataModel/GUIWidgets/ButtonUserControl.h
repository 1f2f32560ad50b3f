#pragma once

// The mouse and keys of a param button: a click released over the button (or Return, an arrow
// or a page key) moves the param to its next position, wrapping to the first when looping;
// the reset modifier or a right click resets it. Leaving while held cancels, coming back
// resumes. Each gesture is one capture, ended on release or leave also while the button is
// disabled. UI thread only.

#include "Velmo/Core/Enable.h"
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

class CButtonUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget, public Core::CEnable
{
public:
    CButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::ILightWidget* widget,
                       Controls::CParamControl* control, CPushableWidgetState* state);

    void SetLoop(bool newLoop) { loop = newLoop; }
    bool GetLoop() const { return loop; }
    void SetResetModifierKey(int modifier) { resetModifier = modifier; }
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
    bool IsPushed() const;
    void Advance();
    void Press(const GUI::IMouseEvent& event);
    void Release(const GUI::IMouseEvent& event);

    GUI::ILightWidget* widget;
    bool pressedOutside = false;
    Controls::CParamControl* control;
    CPushableWidgetState* state;
    bool loop = true;
    int resetModifier = 0;
};

} // namespace Velmo::DataModel::GUIWidgets
