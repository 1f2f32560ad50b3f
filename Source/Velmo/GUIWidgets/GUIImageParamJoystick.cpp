/*
 * Places a thumb image from two param positions and keeps the widget's drag ranges in step with
 * the area the thumb travels over. A position change repaints only the thumb's old and new
 * rectangles, while state, image and margin changes invalidate the graphics. Painting and hit
 * testing both start from GetThumbPosition. Size and margin changes also reach the widget, which
 * recomputes its drag ranges from them.
 */
#include "Velmo/GUIWidgets/GUIImageParamJoystick.h"

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::DataModel::GUIWidgets
{

CImageJoystickGraphics::CImageJoystickGraphics(Core::TIConstValue<PushableWidget::EStateValue>* state,
                                               Controls::CParamControl* x, Controls::CParamControl* y)
    : state(state), x(x), y(y)
{
    thumbImages.SetCount(PushableWidget::kStateCount);
    x->GetPositionChangedEvent()->AddListener(positionCommand);
    y->GetPositionChangedEvent()->AddListener(positionCommand);
    GetSizeChangedEvent().AddListener(positionCommand);
    if (state)
        state->GetValueChangedEvent().AddListener(stateCommand);
    // Gives the first position change an old rectangle to repaint.
    thumbPlace = GetThumbPosition();
}

CImageJoystickGraphics::~CImageJoystickGraphics()
{
    // The controls outlive this object but the commands are its members, so a listener left here
    // would dangle.
    x->GetPositionChangedEvent()->RemoveListener(positionCommand);
    y->GetPositionChangedEvent()->RemoveListener(positionCommand);
    GetSizeChangedEvent().RemoveListener(positionCommand);
    if (state)
        state->GetValueChangedEvent().RemoveListener(stateCommand);
}

void CImageJoystickGraphics::SetThumbImage(int index, Graphics::ISharedImageResource* image, int ownership)
{
    // The catalog owns what it holds; a borrowed picture is never handed to it.
    if (ownership != 1 || index < 0 || index >= PushableWidget::kStateCount)
        return;
    thumbImages.SetImage(index, image, nullptr);
    Invalidate();
}

void CImageJoystickGraphics::SetHorizontalMargin(int margin)
{
    if (margin == horizontalMargin)
        return;
    horizontalMargin = margin;
    // The widget reads the margin back while handling this event, so the new value must already be
    // stored.
    geometryEvent.Notify();
    Invalidate();
}

void CImageJoystickGraphics::SetVerticalMargin(int margin)
{
    if (margin == verticalMargin)
        return;
    verticalMargin = margin;
    geometryEvent.Notify();
    Invalidate();
}

Core::C2DSize CImageJoystickGraphics::GetThumbSize() const
{
    // The normal image sets the size for every state, so the thumb's box stays the same when the
    // state changes.
    Core::C2DSize size = thumbImages.GetImageSize(PushableWidget::kNormal);
    if (thumbSetting.width != -1)
        size.width = thumbSetting.width;
    if (thumbSetting.height != -1)
        size.height = thumbSetting.height;
    return size;
}

Core::C2DPoint CImageJoystickGraphics::GetThumbPosition() const
{
    const Core::C2DSize size = GetSize(), thumb = GetThumbSize();
    const double px = x->GetPosition(), py = y->GetPosition();
    const int hx = thumb.width / 2, hy = thumb.height / 2;
    // The margins bound the thumb's centre, not its edge: with width 120, margin 10, thumb width
    // 20 and px 0.25, 100 * 0.25 + 0.5 truncates to 25, and 25 + 10 - 10 puts the left edge at 25.
    // y is inverted because pixels grow downwards.
    return Core::C2DPoint(int(double(size.width - 2 * horizontalMargin) * px + 0.5) + horizontalMargin - hx,
                          int(double(size.height - 2 * verticalMargin) * (1.0 - py) + 0.5) + verticalMargin - hy);
}

void CImageJoystickGraphics::Redraw(const Core::C2DRectangle& area)
{
    if (area.width > 0 && area.height > 0)
        dynamic_cast<Core::TIArgNotify<const Core::C2DRectangle&>&>(GetRedrawEvent()).Notify(area);
}

void CImageJoystickGraphics::OnPositionChanged()
{
    const Core::C2DPoint place = GetThumbPosition();
    const Core::C2DSize thumb = GetThumbSize();
    // thumbPlace still holds the previous place here, so it may be updated only after this
    // rectangle is sent.
    Redraw(Core::C2DRectangle(thumbPlace, thumb));
    Redraw(Core::C2DRectangle(place, thumb));
    thumbPlace = place;
}

void CImageJoystickGraphics::Draw(Graphics::IDrawSurface& surface)
{
    Core::C2DPoint p = GetThumbPosition();
    const Core::C2DSize s = GetThumbSize(), i = thumbImages.GetImageSize(PushableWidget::kNormal);
    if (s != i)
    {
        p.x += s.width - i.width;
        p.y += s.height - i.height;
    }
    if (i.width <= 0 || i.height <= 0)
        return;
    // The whole image at p: nothing outside (p, i) is touched.
    thumbImages.DrawImagePart(StateIndex(), surface, Core::C2DRectangle(0, 0, i.width, i.height), p);
}

bool CImageJoystickGraphics::HitTest(const Core::C2DPoint& point) const
{
    const Core::C2DPoint p = GetThumbPosition();
    if (thumbSetting.width == -1 && thumbSetting.height == -1)
        return thumbImages.HitTest(StateIndex(), point, p);
    // Once a width or height is set, a plain box replaces the image's own hit test. Its far edges
    // are excluded: a width of 20 takes dx 0 to 19.
    const Core::C2DSize thumb = GetThumbSize();
    const int dx = point.x - p.x, dy = point.y - p.y;
    return dx >= 0 && dx < thumb.width && dy >= 0 && dy < thumb.height;
}

bool CImageJoystickGraphics::SetOpacity(double opacity)
{
    return thumbImages.SetImageOpacity(StateIndex(), opacity);
}

CGUIImageParamJoystick::CGUIImageParamJoystick(Controls::IWritableParamObject* xParam,
                                               Controls::IWritableParamObject* yParam,
                                               Controls::IWritableParamObject* zParam,
                                               System::ITimerProvider* timerProvider)
    : TParamPad(xParam, yParam, zParam, timerProvider)
{
    drawer.GetSizeChangedEvent().AddListener(geometryCommand);
    drawer.GetGeometryEvent().AddListener(geometryCommand);
}

CGUIImageParamJoystick::~CGUIImageParamJoystick()
{
    // The command belongs to this class and the drawer to its base, so the command is destroyed
    // first.
    drawer.GetSizeChangedEvent().RemoveListener(geometryCommand);
    drawer.GetGeometryEvent().RemoveListener(geometryCommand);
}

void CGUIImageParamJoystick::OnGraphicsGeometryChanged()
{
    const Core::C2DSize size = drawer.GetSize();
    // Width 120 with margin 10 gives 100 pixels, the same span GetThumbPosition scales px by.
    behaviour.SetPixelRange(SParamGestureSettings::kX, size.width - 2 * drawer.GetHorizontalMargin());
    behaviour.SetPixelRange(SParamGestureSettings::kY, size.height - 2 * drawer.GetVerticalMargin());
}

} // namespace Velmo::DataModel::GUIWidgets
