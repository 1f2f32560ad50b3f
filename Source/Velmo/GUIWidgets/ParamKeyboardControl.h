#pragma once

// The keys of the param controls (knobs, sliders and pads), in one place. Up to three axes:
// arrow left/right step x, arrow up/down and the page keys step y, "+" and "-" step z in the
// direction the viewer's reversal gives, "D" resets every axis and "E" opens the fine-edit
// dialog on z. A knob or a slider is the same control on all three axes. Each step moves one
// visible position (or 1/pixel range without positions), finer with Shift. A held key stays
// inside one capture from its first down to its up; switching the keys off or losing the focus
// ends it. A disabled keyboard control handles no key. UI thread only.

#include "Velmo/GUI/Dialogs/GUISysParamFineEditDialog.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/GUIWidgets/ParamGestureSettings.h"
#include "Velmo/GUI/DelegatingTargets.h"

#include <initializer_list>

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

// Whether the key is the typed character `lower` (or, for a letter, its upper case).
bool IsKeyCharacter(const GUI::IKeyEvent& event, char lower);
// One key step of `control`: one visible position (none with a single position), or without
// positions 1/`pixelRange` of the range, finer in fine mode (none for a range of 0).
double KeyStep(const Controls::CParamControl& control, double pixelRange);
// Begin the control's capture and move it by `steps` key steps, or page steps.
void StepBy(Controls::CParamControl& control, int steps, double pixelRange);
void PageStepBy(Controls::CParamControl& control, int steps, double pixelRange);

// Resets each distinct control of `controls` inside one capture of them all.
void ResetToDefaults(std::initializer_list<Controls::CParamControl*> controls);

class CParamKeyboardControl : public GUI::CKeyboardTarget, public Core::CEnable
{
public:
    // How the variants differ, fixed at construction.
    struct SStyle
    {
        // Shift alone is a key of the control (its up ends a capture).
        bool acceptsShift = false;
        // On a key-up the fine mode follows Shift before the capture ends (else after).
        bool fineBeforeEnd = false;
        // The "E" dialog opens over the widget's centre (else at its top-left corner).
        bool editAtCentre = false;
    };

    // Everything is borrowed; `x`, `y` and `z` may be the same control. `settings` is the
    // widget's record (pixel ranges, fine-edit switch, hasZ), shared with its mouse.
    CParamKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* x,
                          Controls::CParamControl* y, Controls::CParamControl* z, const SStyle& style,
                          SParamGestureSettings& settings);
    ~CParamKeyboardControl() override;

    const SStyle& GetStyle() const { return style; }
    // The widget's one fine-edit dialog, which its mouse opens too.
    CGUISysParamFineEditDialog* GetFineEditDialog() { return settings.fineEdit.GetDialog(); }

    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKillFocus(const GUI::IEvent& event) override;
    // Switching the keys off ends a key capture under way: its key-up would no longer count.
    void Enable(bool enabled) override;

    // Fields of the widget's settings record under the names the skin and tests use.
    bool& fineEditEnabled;
    // Off for a pad without a z param: "+", "-" and the fine-edit key then leave z alone.
    bool& hasZ;

private:
    void SetFine(bool fine);
    void EndCaptures();
    Core::C2DPoint EditPoint() const;
    double Range(SParamGestureSettings::EAxis axis) const { return settings.GetPixelRange(axis); }

    GUI::ILightWidget* widget;
    Controls::CParamControl* x;
    Controls::CParamControl* y;
    Controls::CParamControl* z;
    SStyle style;
    SParamGestureSettings& settings;
};

} // namespace Velmo::DataModel::GUIWidgets
