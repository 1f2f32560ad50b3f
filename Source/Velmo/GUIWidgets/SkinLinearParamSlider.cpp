/*
 * Maps a press on the slider to a param position and keeps the drag range in step with the track.
 * A press away from the thumb sets the position first, and the knob's press handler runs after it,
 * so the drag starts from the new value.
 */
#include "Velmo/GUIWidgets/SkinLinearParamSlider.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::DataModel::GUIWidgets
{

CLinearTravel CParamSliderMouseTarget::GetTravel() const
{
    if (graphics)
        return graphics->GetTravel();
    // No track: the whole widget, edge pixel to edge pixel.
    Graphics::I2DGraphics* widgetGraphics = GetWidget()->GetGraphics();
    const Core::C2DSize size = widgetGraphics ? widgetGraphics->GetSize() : Core::C2DSize();
    // The last pixel is the size less one: a horizontal widget 100 pixels wide has a travel from 0
    // to 99.
    return CLinearTravel(IsHorizontal(), 0, (IsHorizontal() ? size.width : size.height) - 1);
}

double CParamSliderMouseTarget::PositionAt(const Core::C2DPoint& point) const
{
    return GetTravel().PositionAt(point);
}

void CParamSliderMouseTarget::OnLButtonDown(const GUI::IMouseEvent& event)
{
    const Core::C2DPoint point = event.GetPosition();
    // With the reset modifier down the press goes to the base handler without a jump.
    bool jump = !event.IsModifierDown(GetResetModifierKey());
    if (jump && graphics)
    {
        const Core::C2DPoint thumb = graphics->GetThumbPosition();
        // The thumb is tested in its own coordinates: a press at (57, 10) with the thumb at (50,
        // 4) tests (7, 6).
        if (graphics->GetThumb().HitTest(Core::C2DPoint(point.x - thumb.x, point.y - thumb.y)))
            jump = false;
    }
    if (jump)
    {
        GetParamControl()->BeginCapture();
        GetParamControl()->SetPosition(PositionAt(point));
    }
    CParamKnobMouseControl::OnLButtonDown(event);
}

CSkinLinearParamSlider::CSkinLinearParamSlider(Controls::IWritableParamObject* param,
                                               System::ITimerProvider* timerProvider)
    : TParamKnobWidget(param, timerProvider)
{
    drawer.GetTrack().GetSizeChangedEvent().AddListener(dragRangeCommand);
}

CSkinLinearParamSlider::~CSkinLinearParamSlider()
{
    drawer.GetTrack().GetSizeChangedEvent().RemoveListener(dragRangeCommand);
}

void CSkinLinearParamSlider::SetHorizontal(bool horizontal)
{
    drawer.GetTrack().SetHorizontal(horizontal);
    GetMouseControl().SetHorizontal(horizontal);
}

void CSkinLinearParamSlider::UpdateDragRange()
{
    const CMultiBitmapLinearDrawer& track = drawer.GetTrack();
    const Core::C2DSize size = track.GetSize();
    // A track 200 pixels long with margins of 10 and 14 gives a range of 176.
    SetPixelRange((track.IsHorizontal() ? size.width : size.height) - track.GetMarginAfter() -
                  track.GetMarginBefore());
}

} // namespace Velmo::DataModel::GUIWidgets
