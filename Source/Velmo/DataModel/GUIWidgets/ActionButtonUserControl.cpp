#include "Velmo/DataModel/GUIWidgets/ActionButtonUserControl.h"

#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

CActionButtonUserControl::CActionButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                                   GUI::IWidgetBase* widget, Controls::CActionControl* left,
                                                   Controls::CActionControl* right, CPushableWidgetState* state)
    : GUI::CMouseTarget(nextMouse), GUI::CKeyboardTarget(nextKeys), widget(widget), controls{left, right},
      state(state)
{
}

// The pushed flag, not the shown state: a disabled button shows state 0 while held, and its
// release must still end the gesture's captures.
bool CActionButtonUserControl::IsPushed() const
{
    return state && state->IsPushed();
}

void CActionButtonUserControl::Press(int button, bool execute)
{
    controls[0]->BeginCapture();
    controls[1]->BeginCapture();
    if (state)
        state->SetPushed(true);
    if (execute && executeOnMouseDown)
        controls[button]->Execute();
}

void CActionButtonUserControl::Release(int button, bool execute)
{
    if (execute && !executeOnMouseDown)
        controls[button]->Execute();
    if (state)
        state->SetPushed(false);
    controls[0]->EndCapture();
    controls[1]->EndCapture();
}

void CActionButtonUserControl::SetPushed(bool pushed, bool execute, int button)
{
    if (button < 0 || button > 1 || pushed == IsPushed())
        return;
    if (pushed)
        Press(button, execute);
    else
        Release(button, execute);
}

void CActionButtonUserControl::Cancel()
{
    pressedOutside = false;
    if (IsPushed())
        Release(0, false);
}

void CActionButtonUserControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    if (!IsPushed())
        Press(0, true);
    CMouseTarget::OnLButtonDown(event);
}

void CActionButtonUserControl::OnRButtonDown(const GUI::IMouseEvent& event)
{
    if (!IsPushed())
        Press(1, true);
    CMouseTarget::OnRButtonDown(event);
}

void CActionButtonUserControl::OnLButtonUp(const GUI::IMouseEvent& event)
{
    if (IsPushed())
        Release(0, widget->IsMouseInside());
    pressedOutside = false;
    CMouseTarget::OnLButtonUp(event);
}

void CActionButtonUserControl::OnRButtonUp(const GUI::IMouseEvent& event)
{
    if (IsPushed())
        Release(1, widget->IsMouseInside());
    pressedOutside = false;
    CMouseTarget::OnRButtonUp(event);
}

void CActionButtonUserControl::OnLButtonDoubleClick(const GUI::IMouseEvent& event)
{
    if (!IsPushed())
        Press(0, true);
    if (IsPushed())
        Release(0, widget->IsMouseInside());
    pressedOutside = false;
    CMouseTarget::OnLButtonDoubleClick(event);
}

void CActionButtonUserControl::OnRButtonDoubleClick(const GUI::IMouseEvent& event)
{
    if (!IsPushed())
        Press(1, true);
    if (IsPushed())
        Release(1, widget->IsMouseInside());
    pressedOutside = false;
    CMouseTarget::OnRButtonDoubleClick(event);
}

void CActionButtonUserControl::OnMouseLeave(const GUI::IEvent& event)
{
    pressedOutside = IsPushed() && widget->HasMouseCapture();
    if (IsPushed())
        Release(0, false);
    CMouseTarget::OnMouseLeave(event);
}

void CActionButtonUserControl::OnMouseEnter(const GUI::IMouseEvent& event)
{
    SetPushed(pressedOutside, false, 0);
    CMouseTarget::OnMouseEnter(event);
}

bool CActionButtonUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && event.GetKeyCode() == GUI::kKeyEnter)
        return true;
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

void CActionButtonUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && event.GetKeyCode() == GUI::kKeyEnter && !IsPushed())
        Press(0, true);
    CKeyboardTarget::OnKeyDown(event);
}

void CActionButtonUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && event.GetKeyCode() == GUI::kKeyEnter && IsPushed())
        Release(0, true);
    CKeyboardTarget::OnKeyUp(event);
}

} // namespace Velmo::DataModel::GUIWidgets
