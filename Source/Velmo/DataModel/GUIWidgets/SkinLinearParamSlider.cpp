/*
 * Turns a press on the slider into a param position and keeps the track, the drag and the keys in
 * step. A press may first set the position, but it always ends in the knob's own press handling.
 * Two listeners, held from constructor to destructor, react to changes of the track's size and of
 * the enabled state.
 */
#include "Velmo/DataModel/GUIWidgets/SkinLinearParamSlider.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::DataModel::GUIWidgets
{

double CParamSliderMouseTarget::PositionAt(const Core::C2DPoint& point) const
{
    // The thumb's anchor runs over length - 1 pixels from the first free pixel to the last;
    // the press inverts exactly that map, so a press on a pixel puts the anchor on it.
    if (graphics)
    {
        const CMultiBitmapLinearDrawer& track = graphics->GetTrack();
        const Core::C2DSize size = track.GetSize();
        const Core::C2DPoint origin = graphics->GetTrackOrigin();
        const int m1 = track.GetMarginBefore(), m2 = track.GetMarginAfter();
        if (track.IsHorizontal())
        {
            // With width 100, margins of 5 and origin 0 the span is 89: x = 5 gives 0.0 and x = 94
            // gives 1.0. A span below 1 gives 0.0 instead of a division by zero.
            const int span = size.width - m2 - m1 - 1;
            return span >= 1 ? double(point.x - m1 - origin.x) / double(span) : 0.0;
        }
        // Vertically the margin after lies at the top and y grows downwards, hence the subtraction
        // from 1: the first free pixel from the top gives 1.0, the last 0.0.
        const int span = size.height - m1 - m2 - 1;
        return span >= 1 ? 1.0 - double(point.y - m2 - origin.y) / double(span) : 0.0;
    }
    // No track: the whole widget, edge pixel to edge pixel.
    Graphics::I2DGraphics* widgetGraphics = GetWidget()->GetGraphics();
    const Core::C2DSize size = widgetGraphics ? widgetGraphics->GetSize() : Core::C2DSize();
    if (IsHorizontal())
        return size.width - 1 >= 1 ? double(point.x) / double(size.width - 1) : 0.0;
    return size.height - 1 >= 1 ? 1.0 - double(point.y) / double(size.height - 1) : 0.0;
}

void CParamSliderMouseTarget::OnLButtonDown(const GUI::IMouseEvent& event)
{
    const Core::C2DPoint point = event.GetPosition();
    // A press with the reset modifier must not move the value first.
    bool jump = !event.IsModifierDown(GetResetModifierKey());
    if (jump && graphics)
    {
        const Core::C2DPoint thumb = graphics->GetThumbPosition();
        // The thumb tests points in its own coordinates, so its position is subtracted. A hit
        // keeps the current value, and the drag starts from there.
        if (graphics->GetThumb().HitTest(Core::C2DPoint(point.x - thumb.x, point.y - thumb.y)))
            jump = false;
    }
    if (jump)
    {
        // The capture opens before the value changes, so the jump belongs to the gesture.
        GetParamControl()->BeginCapture();
        GetParamControl()->SetPosition(PositionAt(point));
    }
    CParamKnobMouseControl::OnLButtonDown(event);
}

CSkinLinearParamSlider::CSkinLinearParamSlider(Controls::IWritableParamObject* param,
                                               System::ITimerProvider* timerProvider)
    : paramControl(param),
      pushableState(this),
      graphics(&paramControl, &GetState()),
      mouseControl(CLightWidget::GetMouseTarget(), this, &pushableState, &paramControl, timerProvider, &graphics),
      keyboardControl(CLightWidget::GetKeyboardTarget(), this, &paramControl)
{
    SetAutoFocus(true);
    ConnectGraphics();
    graphics.GetTrack().GetSizeChangedEvent().AddListener(dragRangeCommand);
    GetEnableChangedEvent().AddListener(enableCommand);
}

CSkinLinearParamSlider::~CSkinLinearParamSlider()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    graphics.GetTrack().GetSizeChangedEvent().RemoveListener(dragRangeCommand);
    mouseControl.CancelGesture();
}

void CSkinLinearParamSlider::SetHorizontal(bool horizontal)
{
    graphics.GetTrack().SetHorizontal(horizontal);
    mouseControl.SetHorizontal(horizontal);
}

void CSkinLinearParamSlider::SetPixelRange(int pixels)
{
    mouseControl.SetPixelRange(pixels);
    keyboardControl.SetPixelRange(pixels);
}

void CSkinLinearParamSlider::UpdateDragRange()
{
    const CMultiBitmapLinearDrawer& track = graphics.GetTrack();
    const Core::C2DSize size = track.GetSize();
    // A track 100 wide with margins of 5 gives a range of 90 pixels.
    SetPixelRange((track.IsHorizontal() ? size.width : size.height) - track.GetMarginAfter() -
                  track.GetMarginBefore());
}

void CSkinLinearParamSlider::OnEnableChanged()
{
    if (!IsEnabled())
        mouseControl.CancelGesture();
}

} // namespace Velmo::DataModel::GUIWidgets
