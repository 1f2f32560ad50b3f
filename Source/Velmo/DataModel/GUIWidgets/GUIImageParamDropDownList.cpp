/*
 * Turns a param's visible positions into a popup menu, and lets wheel, keys and right click edit
 * the same param without opening it. The button's left action fills a fresh menu, shows it at the
 * widget's centre and writes the chosen position back. The user control sits in front of the
 * button's own input targets, passes events on to them and edits through the action's param
 * control. Edits run inside captures, so a path that begins one must also reach its end, be it a
 * key-up, a focus loss or the end of a wheel run.
 */
#include "Velmo/DataModel/GUIWidgets/GUIImageParamDropDownList.h"

#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/PopupMenu.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// Position of entry i of a list of `count` positions; a single position is position 0, never
// 0 / 0.
double EntryPosition(int i, double count)
{
    // Entries are spread evenly from 0 to 1: entry 2 of 5 gives 2 / 4 = 0.5.
    return count > 1.0 ? double(i) / (count - 1.0) : 0.0;
}
} // namespace

CDropDownListButtonAction::CDropDownListButtonAction(Controls::IWritableParamObject* param) : paramControl(param)
{
    // The entries show values as they are, even outside the display descriptor's range.
    privateParam.clampToRange = false;
}

CDropDownListButtonAction::~CDropDownListButtonAction() = default;

void CDropDownListButtonAction::Execute()
{
    // Runs can nest: listeners hear only the change from 0 to 1 here and from 1 to 0 at the end.
    if (runningCount++ == 0)
        runningChangedEvent.Notify();
    const double n = paramControl.GetVisiblePositionsCount();
    const int k = int(n);
    // Without a parented widget or a whole position no menu opens, but both running notices still
    // go out.
    if (widget && widget->GetParentWidget() && k >= 1)
    {
        GUI::CPopupMenu menu;
        FillMenu(menu);
        // The capture spans the time the menu is open and is closed even when nothing was chosen.
        paramControl.BeginCapture();
        const Core::C2DPoint screen = widget->GetScreenPosition();
        const Core::C2DSize size = widget->GetSize();
        const int chosen =
            menu.PopupAt(*widget, Core::C2DPoint(screen.x + size.width / 2, screen.y + size.height / 2));
        if (chosen >= 0)
            paramControl.SetPosition(EntryPosition(chosen, n));
        paramControl.EndCapture();
    }
    if (--runningCount == 0)
        runningChangedEvent.Notify();
}

// Adds one entry per visible position and returns their number, 0 if there is none. Each name is
// made by setting privateParam to the entry's value and reading the text back, so the bound param
// stays untouched.
int CDropDownListButtonAction::FillMenu(GUI::IMenu& menu)
{
    const double n = paramControl.GetVisiblePositionsCount();
    const int k = int(n);
    if (k < 1)
        return 0;
    // A display descriptor wins over the param's own info. The view settings are copied again at
    // each fill, because the param control may have changed since the last menu.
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
        privateParam.SetValue(paramControl.PositionToValue(EntryPosition(i, n)));
        auto* entry = new Objects::CAction(nullptr, 0);
        entry->GetInfo().SetName(textViewer.GetValue());
        menu.AddItem(entry, 1, nullptr);
    }
    // A value out of range or out of view ticks no entry. Otherwise the nearest one is ticked:
    // position 0.6 of 5 gives int(0.6 * 4 + 0.5) = 2.
    if (!paramControl.IsValueOutOfRange() && paramControl.IsValueInView())
    {
        const int current = n > 1.0 ? int(paramControl.GetPosition() * (n - 1.0) + 0.5) : 0;
        // With a fractional count rounding can pass the last entry: n = 4.5 at position 1 gives 4,
        // while k is 4.
        if (current >= 0 && current < k)
            menu.SetItemChecked(current, true);
    }
    return k;
}

CSkinParamDropDownUserControl::CSkinParamDropDownUserControl(GUI::IMouseTarget* nextMouse,
                                                             GUI::IKeyboardTarget* nextKeys,
                                                             Controls::CParamControl* control,
                                                             System::ITimerProvider* timerProvider)
    : GUI::CMouseTarget(nextMouse), GUI::CKeyboardTarget(nextKeys), control(control), wheel(control, timerProvider)
{
}

CSkinParamDropDownUserControl::~CSkinParamDropDownUserControl()
{
    EndPendingWheel();
}

// Steps count over all positions, not just the visible ones: 2 steps of 5 positions add 0.5. The
// capture is left open, even on the early return, for the caller or the key-up to end.
void CSkinParamDropDownUserControl::StepPositions(int steps)
{
    control->BeginCapture();
    const int count = control->GetPositionsCount();
    if (count < 2)
        return;
    control->SetPosition(control->GetPosition() + double(steps) / double(count - 1));
}

void CSkinParamDropDownUserControl::OnRButtonClick(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonClick(event);
    control->BeginCapture();
    control->ResetToDefault();
    control->EndCapture();
}

void CSkinParamDropDownUserControl::OnMouseWheel(const GUI::IMouseWheelEvent& event)
{
    CMouseTarget::OnMouseWheel(event);
    control->SetFineMode(event.IsModifierDown(CParamKnobMouseControl::kShift));
    double delta = double(event.GetDelta());
    if (reverseWheel)
        delta = -delta;
    // One position or none: no step (never a division by zero).
    const double count = control->GetVisiblePositionsCount();
    // One notch covers one visible position: a delta of 1 with 5 positions moves by 0.25.
    const double step = count > 1.0 ? delta / (count - 1.0) : 0.0;
    wheel.OnWheel(wheelEndCaptureDelayMs);
    control->SetPosition(control->GetPosition() + step);
    // While the wheel is pending the capture stays open, so further notches join the same edit.
    if (!wheel.IsPending())
        control->EndCapture();
    control->SetFineMode(false);
}

// Used for accepting keys and for ending the capture on key-up, so it must list each key that
// OnKeyDown handles.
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
        const int repeat = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
        if (IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-'))
        {
            // On a reversed control '+' steps down and '-' up; the arrows below ignore the
            // reversal.
            const bool up = IsKeyCharacter(event, '+') != control->IsReverse();
            StepPositions(up ? repeat : -repeat);
            // A typed character has no key-up of its own here: its capture ends with it.
            control->EndCapture();
        }
        else if (IsKeyCharacter(event, 'd'))
        {
            control->BeginCapture();
            control->ResetToDefault();
            control->EndCapture();
        }
        else
            switch (event.GetKeyCode())
            {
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

// A key held while the focus goes may send its key-up elsewhere, so the capture ends here, enabled
// or not.
void CSkinParamDropDownUserControl::OnKillFocus(const GUI::IEvent& event)
{
    control->EndCapture();
    CKeyboardTarget::OnKillFocus(event);
}

CGUIImageParamDropDownList::CGUIImageParamDropDownList(Controls::IWritableParamObject* param,
                                                       System::ITimerProvider* timerProvider)
    : Detail::CDropDownActionHolder(param),
      CGUIImageActionButton(&action, nullptr),
      dropDownControl(&GetUserControl(), &GetUserControl(), &action.GetParamControl(), timerProvider)
{
    action.SetWidget(this);
}

CGUIImageParamDropDownList::~CGUIImageParamDropDownList()
{
    dropDownControl.EndPendingWheel();
}

} // namespace Velmo::DataModel::GUIWidgets
