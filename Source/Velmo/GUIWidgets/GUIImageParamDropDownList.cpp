/*
 * Shows a param's positions as a pop-up menu, and lets the wheel, keys and right click change the
 * param without it. Execute fills the menu, waits for a choice and applies it in one capture;
 * FillMenu passes each position's value through a private param to get its text. The user control
 * turns input into steps or resets on the shared behaviour object, and its key-up and focus
 * handlers close captures that keys leave open.
 */
#include "Velmo/GUIWidgets/GUIImageParamDropDownList.h"

#include "Velmo/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/PopupMenu.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

CDropDownListButtonAction::CDropDownListButtonAction(Controls::IWritableParamObject* param) : paramControl(param)
{
    // The entries show values as they are, even outside the display descriptor's range.
    privateParam.clampToRange = false;
}

CDropDownListButtonAction::~CDropDownListButtonAction() = default;

void CDropDownListButtonAction::Execute()
{
    // The count makes nested runs notify only at the outermost start and end.
    if (runningCount++ == 0)
        runningChangedEvent.Notify();
    const double n = behavior.GetPositionsCount();
    // A fractional count is cut for the number of entries but kept for the positions: 7.6 gives 7
    // entries spaced 1 / 6.6 apart. FillMenu does the same, so a chosen index means the position
    // that was listed.
    const int k = int(n);
    if (widget && widget->GetParentWidget() && k >= 1)
    {
        GUI::CPopupMenu menu;
        FillMenu(menu);
        paramControl.BeginCapture();
        const Core::C2DPoint screen = widget->GetScreenPosition();
        const Core::C2DSize size = widget->GetSize();
        const int chosen =
            menu.PopupAt(*widget, Core::C2DPoint(screen.x + size.width / 2, screen.y + size.height / 2));
        // A negative result sets nothing, yet the capture around the menu is still closed below.
        if (chosen >= 0)
            behavior.SetItem(chosen, n);
        paramControl.EndCapture();
    }
    if (--runningCount == 0)
        runningChangedEvent.Notify();
}

int CDropDownListButtonAction::FillMenu(GUI::IMenu& menu)
{
    const double n = behavior.GetPositionsCount();
    const int k = int(n);
    if (k < 1)
        return 0;
    // The private param takes its descriptor from the display configuration if that has one, else
    // from the param itself. In the first case the display configuration also takes over the
    // param's offset, direction, count and zoom, so both divide the range alike.
    if (const Objects::IConstParamInfo* display = displayConfig.GetParamInfo())
    {
        privateParam.GetInfo().CopyFrom(display);
        displayConfig.SetOffset(paramControl.GetOffset());
        displayConfig.SetReverse(paramControl.IsReverse());
        displayConfig.SetPositionsCount(paramControl.GetPositionsCount());
        displayConfig.SetZoom(paramControl.GetZoom());
        displayConfig.SetPositionsZoomEnabled(paramControl.IsPositionsZoomEnabled());
    }
    else if (const Objects::IConstParamInfo* own = paramControl.GetParamInfo())
        privateParam.GetInfo().CopyFrom(own);
    for (int i = 0; i < k; ++i)
    {
        // The value goes into the private param, so listing leaves the real one untouched. It must
        // be set before the text for this entry is read.
        privateParam.SetValue(paramControl.PositionToValue(CDropDownBehavior::ItemPosition(i, n)));
        auto* entry = new Objects::CAction(nullptr, 0);
        entry->GetInfo().SetName(textViewer.GetValue());
        menu.AddItem(entry, 1, nullptr);
    }
    // SelectedItem returns the nearest item even for a value that is not listed, so outside the
    // range or the view no entry is checked.
    if (!paramControl.IsValueOutOfRange() && paramControl.IsValueInView())
    {
        const int current = behavior.SelectedItem(n);
        // A fractional count can round past the last entry: with n = 7.6, position 1 gives 6.6 +
        // 0.5, so item 7, while the entries end at 6.
        if (current >= 0 && current < k)
            menu.SetItemChecked(current, true);
    }
    return k;
}

CSkinParamDropDownUserControl::CSkinParamDropDownUserControl(GUI::IMouseTarget* nextMouse,
                                                             GUI::IKeyboardTarget* nextKeys,
                                                             CDropDownBehavior& behavior,
                                                             System::ITimerProvider* timerProvider)
    : GUI::CMouseTarget(nextMouse), GUI::CKeyboardTarget(nextKeys), behavior(behavior),
      control(&behavior.GetParamControl()), wheel(control, timerProvider)
{
}

CSkinParamDropDownUserControl::~CSkinParamDropDownUserControl()
{
    EndPendingWheel();
}

void CSkinParamDropDownUserControl::OnRButtonClick(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonClick(event);
    behavior.Reset();
}

void CSkinParamDropDownUserControl::OnMouseWheel(const GUI::IMouseWheelEvent& event)
{
    CMouseTarget::OnMouseWheel(event);
    // Shift selects fine mode for this one wheel event; it is switched off again at the end of the
    // handler.
    control->SetFineMode(event.IsModifierDown(CParamKnobMouseControl::kShift));
    double delta = double(event.GetDelta());
    if (reverseWheel)
        delta = -delta;
    wheel.OnWheel(wheelEndCaptureDelayMs);
    behavior.StepByWheel(delta);
    // With nothing pending in the wheel helper the capture ends at once; otherwise it stays open
    // past this event.
    if (!wheel.IsPending())
        control->EndCapture();
    control->SetFineMode(false);
}

// Shared by AcceptsKeyEvent and OnKeyUp, so it has to list the same keys that OnKeyDown handles. A
// key missing here would not be claimed as this control's own, and its key-up would not end the
// capture.
bool CSkinParamDropDownUserControl::IsOwnKey(const GUI::IKeyEvent& event) const
{
    if (IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-') || IsKeyCharacter(event, 'd'))
        return true;
    switch (event.GetKeyCode())
    {
    case GUI::kKeyArrowUp:
    case GUI::kKeyArrowDown:
    case GUI::kKeyArrowLeft:
    case GUI::kKeyArrowRight:
        return true;
    default:
        return false;
    }
}

bool CSkinParamDropDownUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && IsOwnKey(event))
        return true;
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

void CSkinParamDropDownUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        // A repeat count of zero or less still makes one step.
        const int repeat = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
        if (IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-'))
        {
            // Plus steps up and minus down, swapped when the param is reversed: minus on a
            // reversed param compares false with true, so it steps up.
            const bool up = IsKeyCharacter(event, '+') != control->IsReverse();
            StepPositions(up ? repeat : -repeat);
            // A typed character has no key-up of its own here: its capture ends with it.
            control->EndCapture();
        }
        else if (IsKeyCharacter(event, 'd'))
            behavior.Reset();
        else
            switch (event.GetKeyCode())
            {
            // The arrows follow the item order and ignore the reversal: up and left go towards
            // item 0.
            case GUI::kKeyArrowUp:
            case GUI::kKeyArrowLeft:
                StepPositions(-repeat);
                break;
            case GUI::kKeyArrowDown:
            case GUI::kKeyArrowRight:
                StepPositions(repeat);
                break;
            default:
                break;
            }
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CSkinParamDropDownUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && IsOwnKey(event))
        control->EndCapture();
    CKeyboardTarget::OnKeyUp(event);
}

void CSkinParamDropDownUserControl::OnKillFocus(const GUI::IEvent& event)
{
    // The key-up may go to another target once focus is lost, so the capture ends here, whether or
    // not the control is enabled.
    control->EndCapture();
    CKeyboardTarget::OnKillFocus(event);
}

} // namespace Velmo::DataModel::GUIWidgets
