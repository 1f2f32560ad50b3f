/*
 * Turns key events into moves of a parameter's position. AcceptsKeyEvent claims the keys,
 * OnKeyDown opens a capture and steps the control, and OnKeyUp closes it; losing the focus or
 * being disabled closes it too. The step size comes from KeyStep, and the key handlers pass each
 * event on to the base target after their own work.
 */
#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

bool IsKeyCharacter(const GUI::IKeyEvent& event, char lower)
{
    if (event.GetKeyCode() != GUI::kKeyCharacter)
        return false;
    const char c = event.GetCharacter();
    // For 'd' the second test compares with 'd' - 'a' + 'A', which is 'D'. A sign such as '+' lies
    // outside a to z and matches only itself.
    return c == lower || (lower >= 'a' && lower <= 'z' && c == lower - 'a' + 'A');
}

double KeyStep(const Controls::CParamControl& control, double pixelRange)
{
    double scale = 1.0;
    if (control.IsFineMode() && control.GetFineFactor() > 0)
        scale = 1.0 / control.GetFineFactor();
    const double count = control.GetVisiblePositionsCount();
    // Five positions have four gaps, so a step is 0.25, and fine mode does not shrink it because a
    // smaller move would land between positions. Without positions a pixel range of 60 gives 1/60,
    // or 1/600 with a fine factor of 10.
    if (count > 0.0)
        return count > 1.0 ? 1.0 / (count - 1.0) : 0.0;
    return pixelRange != 0.0 ? scale / pixelRange : 0.0;
}

void StepBy(Controls::CParamControl& control, int steps, double pixelRange)
{
    // The capture is left open for the caller to end: at once for a typed sign, at key-up for a
    // held arrow or page key.
    control.BeginCapture();
    control.SetPosition(control.GetPosition() + KeyStep(control, pixelRange) * steps);
}

void PageStepBy(Controls::CParamControl& control, int steps, double pixelRange)
{
    control.BeginCapture();
    control.SetPosition(control.GetPosition() + KeyStep(control, pixelRange) * steps * control.GetPageFactor());
}

CParamKnobKeyboardControl::CParamKnobKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                                                     Controls::CParamControl* control)
    : GUI::CKeyboardTarget(next), control(control), widget(widget)
{
}

CParamKnobKeyboardControl::~CParamKnobKeyboardControl() = default;

bool CParamKnobKeyboardControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        if (IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-') || IsKeyCharacter(event, 'd') ||
            IsKeyCharacter(event, 'e'))
            return true;
        // Keep this list in step with the switch in OnKeyDown. Shift moves nothing but is accepted
        // because it changes fine mode.
        switch (event.GetKeyCode())
        {
        case GUI::kKeyShift:
        case GUI::kKeyArrowUp:
        case GUI::kKeyArrowDown:
        case GUI::kKeyArrowLeft:
        case GUI::kKeyArrowRight:
        case GUI::kKeyPgUp:
        case GUI::kKeyPgDn:
            return true;
        default:
            break;
        }
    }
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

void CParamKnobKeyboardControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        control->SetFineMode(event.IsModifierDown(CParamKnobMouseControl::kShift));
        // One event can stand for several repeats of a held key and then moves that many steps; a
        // count of 0 still moves one.
        const int repeat = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
        const bool reverse = control->IsReverse();
        if (IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-'))
        {
            // On a reversed control '+' gives true != true, so it steps down, and '-' gives false
            // != true, so it steps up. The arrow and page keys below do not consult the reversal.
            const bool up = IsKeyCharacter(event, '+') != reverse;
            StepBy(*control, up ? repeat : -repeat, pixelRange);
            // A typed character has no key-up of its own here: its capture ends with it.
            control->EndCapture();
        }
        else if (IsKeyCharacter(event, 'd'))
        {
            control->BeginCapture();
            control->ResetToDefault();
            control->EndCapture();
        }
        else if (IsKeyCharacter(event, 'e'))
        {
            // The zero point places the dialog at the widget's own screen position, as a key event
            // has no pointer position.
            if (fineEditEnabled)
                OpenParamFineEditDialog(dialog, *control, *widget, Core::C2DPoint());
        }
        else
            switch (event.GetKeyCode())
            {
            case GUI::kKeyArrowUp:
            case GUI::kKeyArrowRight:
                StepBy(*control, repeat, pixelRange);
                break;
            case GUI::kKeyArrowDown:
            case GUI::kKeyArrowLeft:
                StepBy(*control, -repeat, pixelRange);
                break;
            case GUI::kKeyPgUp:
                PageStepBy(*control, repeat, pixelRange);
                break;
            case GUI::kKeyPgDn:
                PageStepBy(*control, -repeat, pixelRange);
                break;
            default:
                break;
            }
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CParamKnobKeyboardControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        control->SetFineMode(event.IsModifierDown(CParamKnobMouseControl::kShift));
        if (AcceptsKeyEvent(event))
            control->EndCapture();
    }
    CKeyboardTarget::OnKeyUp(event);
}

void CParamKnobKeyboardControl::Enable(bool enabled)
{
    // Ended before the base switches the keys off, since OnKeyUp skips its own EndCapture while
    // disabled.
    if (!enabled)
        control->EndCapture();
    CEnable::Enable(enabled);
}

void CParamKnobKeyboardControl::OnKillFocus(const GUI::IEvent& event)
{
    // Once the focus is gone the key-up of a held key goes elsewhere, so the capture has to end
    // here.
    control->EndCapture();
    CKeyboardTarget::OnKillFocus(event);
}

} // namespace Velmo::DataModel::GUIWidgets
