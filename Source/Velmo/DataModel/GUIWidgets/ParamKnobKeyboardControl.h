#pragma once

// The knob's keys: arrows step by one position (or by 1/pixel range without positions), page
// keys by the page factor, "+" and "-" follow the viewer's reversal, "D" resets, "E" opens the
// fine-edit dialog. A held key stays inside one capture from its first down to its up.
// A disabled keyboard control handles no key. UI thread only.

#include "Velmo/DataModel/Controls/GUISysParamFineEditDialog.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/GUI/DelegatingTargets.h"

#include <memory>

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

class CParamKnobKeyboardControl : public GUI::CKeyboardTarget, public Core::CEnable
{
public:
    CParamKnobKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                              Controls::CParamControl* control);
    ~CParamKnobKeyboardControl() override;

    void SetPixelRange(int pixels) { pixelRange = pixels; }
    CGUISysParamFineEditDialog* GetFineEditDialog() { return dialog.get(); }

    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKillFocus(const GUI::IEvent& event) override;
    // Switching the keys off ends a key capture under way: its key-up would no longer count.
    void Enable(bool enabled) override;

    bool fineEditEnabled = true;

private:
    Controls::CParamControl* control;
    double pixelRange = 60.0;
    std::unique_ptr<CGUISysParamFineEditDialog> dialog;
    GUI::ILightWidget* widget;
};

} // namespace Velmo::DataModel::GUIWidgets
