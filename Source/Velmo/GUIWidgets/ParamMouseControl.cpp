/*
 * Supplies the steps that derived mouse controls build their event handlers from. Settings are
 * read from the shared record at each use, so a change counts from the next event on. The wheel
 * and the fine-edit dialog act on the same control.
 */
#include "Velmo/GUIWidgets/ParamMouseControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

CParamMouseControl::CParamMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget,
                                       CPushableWidgetState* state, Controls::CParamControl* wheelControl,
                                       System::ITimerProvider* timerProvider, SParamGestureSettings& settings)
    : GUI::CMouseTarget(next), fineEditEnabled(settings.fineEditEnabled),
      wheelEndCaptureDelayMs(settings.wheelEndCaptureDelayMs), settings(settings), widget(widget), state(state),
      wheelControl(wheelControl), wheel(wheelControl, timerProvider)
{
}

CParamMouseControl::~CParamMouseControl()
{
    // A burst may still be waiting for its quiet period, with its capture open.
    wheel.EndPending();
}

bool CParamMouseControl::IsResetDown(const GUI::IMouseEvent& event) const
{
    return event.IsModifierDown(settings.resetModifier);
}

// The sum stays put when the widget moves under a still pointer: a widget at x 100 with local x 5
// gives 105, and after moving 20 right, 120 with -15 gives 105 again.
Core::C2DPoint CParamMouseControl::ScreenPoint(const GUI::IMouseEvent& event) const
{
    const Core::C2DPoint local = event.GetPosition();
    const Core::C2DPoint screen = widget->GetScreenPosition();
    return Core::C2DPoint(local.x + screen.x, local.y + screen.y);
}

void CParamMouseControl::SetPushed(bool pushed)
{
    if (state)
        state->SetPushed(pushed);
}

void CParamMouseControl::OpenFineEdit(const GUI::IMouseEvent& event)
{
    if (settings.fineEditEnabled)
        settings.fineEdit.Open(*wheelControl, *widget, event.GetPosition());
}

void CParamMouseControl::MoveWheel(const GUI::IMouseWheelEvent& event, double pixelRange)
{
    // Reversal only flips the sign. Fine movement follows Shift in this wheel event.
    const double delta = double(event.GetDelta());
    MoveByWheel(*wheelControl, wheel, settings.wheelEndCaptureDelayMs, settings.reverseWheel ? -delta : delta,
                event.IsModifierDown(kShift), pixelRange);
}

} // namespace Velmo::DataModel::GUIWidgets
