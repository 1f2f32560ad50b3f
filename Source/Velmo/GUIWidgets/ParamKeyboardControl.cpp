/*
 * Turns key presses into steps, resets and fine editing of up to three param controls. A key press
 * sets fine mode, then opens a capture and moves the position; the capture stays open while the
 * key is held, so that repeats belong to one gesture. Key-up, loss of focus and disabling end it.
 * The x, y and z controls may be the same object, so work on the whole set goes through
 * ForEachDistinct.
 */
#include "Velmo/GUIWidgets/ParamKeyboardControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ParamKnobMouseControl.h"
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
    // Letters match in both cases, so Shift or Caps Lock does not matter; other characters must
    // match exactly.
    return c == lower || (lower >= 'a' && lower <= 'z' && c == lower - 'a' + 'A');
}

double KeyStep(const Controls::CParamControl& control, double pixelRange)
{
    double scale = 1.0;
    if (control.IsFineMode() && control.GetFineFactor() > 0)
        scale = 1.0 / control.GetFineFactor();
    // A param with separate positions moves by whole positions, whatever the fine mode: 5
    // positions give 1 / 4 = 0.25, and a single one gives 0. A continuous param moves by one
    // pixel's worth: a range of 200 gives 0.005, or 0.0005 with a fine factor of 10.
    const double count = control.GetVisiblePositionsCount();
    if (count > 0.0)
        return count > 1.0 ? 1.0 / (count - 1.0) : 0.0;
    return pixelRange != 0.0 ? scale / pixelRange : 0.0;
}

void StepBy(Controls::CParamControl& control, int steps, double pixelRange)
{
    // The capture is left open here, so the caller has to end it.
    control.BeginCapture();
    control.SetPosition(control.GetPosition() + KeyStep(control, pixelRange) * steps);
}

void PageStepBy(Controls::CParamControl& control, int steps, double pixelRange)
{
    control.BeginCapture();
    control.SetPosition(control.GetPosition() + KeyStep(control, pixelRange) * steps * control.GetPageFactor());
}

namespace
{
// Calls `f` once for each control of `controls`, skipping repeats: a knob gives its one
// control for every axis.
template <class F>
void ForEachDistinct(std::initializer_list<Controls::CParamControl*> controls, F f)
{
    for (auto it = controls.begin(); it != controls.end(); ++it)
    {
        bool repeat = false;
        for (auto before = controls.begin(); before != it; ++before)
            repeat = repeat || *before == *it;
        // The pointer is dereferenced without a test, so no control in the list may be null.
        if (!repeat)
            f(**it);
    }
}
} // namespace

void ResetToDefaults(std::initializer_list<Controls::CParamControl*> controls)
{
    // Three passes make the captures overlap: the first reset comes after every capture has begun,
    // and the first capture ends after every reset is done.
    ForEachDistinct(controls, [](Controls::CParamControl& c) { c.BeginCapture(); });
    ForEachDistinct(controls, [](Controls::CParamControl& c) { c.ResetToDefault(); });
    ForEachDistinct(controls, [](Controls::CParamControl& c) { c.EndCapture(); });
}

CParamKeyboardControl::CParamKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                                             Controls::CParamControl* x, Controls::CParamControl* y,
                                             Controls::CParamControl* z, const SStyle& style,
                                             SParamGestureSettings& settings)
    : GUI::CKeyboardTarget(next), fineEditEnabled(settings.fineEditEnabled), hasZ(settings.hasZ), widget(widget),
      x(x), y(y), z(z), style(style), settings(settings)
{
}

CParamKeyboardControl::~CParamKeyboardControl() = default;

void CParamKeyboardControl::SetFine(bool fine)
{
    ForEachDistinct({x, y, z}, [fine](Controls::CParamControl& c) { c.SetFineMode(fine); });
}

void CParamKeyboardControl::EndCaptures()
{
    ForEachDistinct({x, y, z}, [](Controls::CParamControl& c) { c.EndCapture(); });
}

Core::C2DPoint CParamKeyboardControl::EditPoint() const
{
    if (!style.editAtCentre)
        return Core::C2DPoint();
    // A widget without graphics gives a size of zero here and so the same point as the uncentred
    // style.
    const Core::C2DSize size = widget->GetGraphics() ? widget->GetGraphics()->GetSize() : Core::C2DSize();
    return Core::C2DPoint(size.width / 2, size.height / 2);
}

bool CParamKeyboardControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        // These three keys act on z alone, so without a z param they are left to the base class;
        // the reset key works on the other axes too.
        if (((IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-') || IsKeyCharacter(event, 'e')) && hasZ) ||
            IsKeyCharacter(event, 'd'))
            return true;
        switch (event.GetKeyCode())
        {
        case GUI::kKeyShift:
            if (style.acceptsShift)
                return true;
            break;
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

void CParamKeyboardControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        // Fine mode has to be set before any step, because KeyStep reads it from the control.
        SetFine(event.IsModifierDown(CParamKnobMouseControl::kShift));
        // A repeat count of zero or less still counts as one press.
        const int r = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
        if (hasZ && (IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-')))
        {
            // On a reversed param the two keys swap, so "+" lowers the position and "-" raises it.
            const bool up = IsKeyCharacter(event, '+') != z->IsReverse();
            StepBy(*z, up ? r : -r, Range(SParamGestureSettings::kZ));
            // A typed character has no key-up of its own here: its capture ends with it.
            z->EndCapture();
        }
        else if (IsKeyCharacter(event, 'd'))
            ResetToDefaults({x, y, z});
        else if (IsKeyCharacter(event, 'e'))
        {
            // Opening a new dialog returns only after it closes, so the base class gets this key
            // press after the editing is over.
            if (fineEditEnabled && hasZ)
                settings.fineEdit.Open(*z, *widget, EditPoint());
        }
        else
            switch (event.GetKeyCode())
            {
            case GUI::kKeyArrowRight:
                StepBy(*x, r, Range(SParamGestureSettings::kX));
                break;
            case GUI::kKeyArrowLeft:
                StepBy(*x, -r, Range(SParamGestureSettings::kX));
                break;
            case GUI::kKeyArrowUp:
                StepBy(*y, r, Range(SParamGestureSettings::kY));
                break;
            case GUI::kKeyArrowDown:
                StepBy(*y, -r, Range(SParamGestureSettings::kY));
                break;
            case GUI::kKeyPgUp:
                PageStepBy(*y, r, Range(SParamGestureSettings::kY));
                break;
            case GUI::kKeyPgDn:
                PageStepBy(*y, -r, Range(SParamGestureSettings::kY));
                break;
            default:
                break;
            }
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CParamKeyboardControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        const bool fine = event.IsModifierDown(CParamKnobMouseControl::kShift);
        // The style decides whether the captures end with the new fine mode already set or with
        // the one used during the gesture.
        if (style.fineBeforeEnd)
            SetFine(fine);
        // The same test that accepts a key press decides here, so releasing Shift ends the
        // captures if the style accepts Shift or the base class takes the key.
        if (AcceptsKeyEvent(event))
            EndCaptures();
        if (!style.fineBeforeEnd)
            SetFine(fine);
    }
    CKeyboardTarget::OnKeyUp(event);
}

void CParamKeyboardControl::Enable(bool enabled)
{
    // OnKeyUp ignores a disabled control, so a capture still open from a held key would not be
    // ended by its release.
    if (!enabled)
        EndCaptures();
    CEnable::Enable(enabled);
}

void CParamKeyboardControl::OnKillFocus(const GUI::IEvent& event)
{
    // The release of a held key may go to another target once the focus is gone, so the captures
    // end now.
    EndCaptures();
    CKeyboardTarget::OnKillFocus(event);
}

} // namespace Velmo::DataModel::GUIWidgets
