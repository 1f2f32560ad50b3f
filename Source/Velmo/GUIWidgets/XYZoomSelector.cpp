/*
 * Turns mouse gestures on a pad into zoom and offset values for two axes. The mouse control keeps
 * the press point and passes the spanned rectangle to the graphics, which repaints the areas
 * concerned; on release it converts the pixels into a centre and a magnification and writes the
 * params. One flag pairs the captures of the four zoom and offset controls, while pointer places
 * go through a separate helper. The widget owns all these parts, and the mouse control reaches
 * them through its getters.
 */
#include "Velmo/GUIWidgets/XYZoomSelector.h"

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"

#include <algorithm>
#include <cstdlib>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// The rectangle that spans both points, both end pixels included, whichever way the drag went.
Core::C2DRectangle Span(const Core::C2DPoint& a, const Core::C2DPoint& b)
{
    // A drag from x 30 back to x 10 gives x 10 and width 21; equal points give a 1 by 1 rectangle.
    return Core::C2DRectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x) + 1,
                              std::abs(b.y - a.y) + 1);
}
} // namespace

CGUIXYZoomSelectorGraphics::CGUIXYZoomSelectorGraphics()
{
    rectangleDrawer.GetRedrawEvent().AddListener(forwardCommand);
    rectangleDrawer.SetSize(Core::C2DSize(0, 0));
}

CGUIXYZoomSelectorGraphics::~CGUIXYZoomSelectorGraphics()
{
    rectangleDrawer.GetRedrawEvent().RemoveListener(forwardCommand);
}

void CGUIXYZoomSelectorGraphics::Forward(const Core::C2DRectangle& rectangle)
{
    // The drawer's own rectangles are relative to the selection.
    Core::C2DRectangle moved = rectangle;
    moved.x += selectionPosition.x;
    moved.y += selectionPosition.y;
    dynamic_cast<Core::TIArgNotify<const Core::C2DRectangle&>&>(GetRedrawEvent()).Notify(moved);
}

Core::C2DRectangle CGUIXYZoomSelectorGraphics::GetSelectionRect() const
{
    const Core::C2DSize size = rectangleDrawer.GetSize();
    return Core::C2DRectangle(selectionPosition.x, selectionPosition.y, size.width, size.height);
}

void CGUIXYZoomSelectorGraphics::SetSelectionRect(const Core::C2DRectangle& rectangle)
{
    const Core::C2DRectangle old = GetSelectionRect();
    const Core::C2DPoint origin(rectangle.x, rectangle.y);
    const Core::C2DSize size(rectangle.width, rectangle.height);
    const bool moved = !(origin == selectionPosition);
    const bool resized = !(size == rectangleDrawer.GetSize());
    if (!moved && !resized)
        return;
    selectionPosition = origin;
    if (resized)
    {
        // Detached during the resize so that the drawer's own redraw events are not forwarded; the
        // old and new areas are announced below instead.
        rectangleDrawer.GetRedrawEvent().RemoveListener(forwardCommand);
        rectangleDrawer.SetSize(size);
        rectangleDrawer.GetRedrawEvent().AddListener(forwardCommand);
    }
    auto& redraw = dynamic_cast<Core::TIArgNotify<const Core::C2DRectangle&>&>(GetRedrawEvent());
    // The old area must be repainted too, or the previous outline would stay on screen.
    redraw.Notify(old);
    redraw.Notify(rectangle);
}

void CGUIXYZoomSelectorGraphics::Draw(Graphics::IDrawSurface& surface)
{
    surface.SaveState();
    // The drawer paints from its own origin, so the surface is shifted to the selection, and the
    // restore undoes the shift.
    surface.GetTransform().Translate(selectionPosition.x, selectionPosition.y);
    rectangleDrawer.Draw(surface);
    surface.RestoreState();
}

CGUIXYZoomSelectorMouseControl::CGUIXYZoomSelectorMouseControl(GUI::IMouseTarget* next, CGUIXYZoomSelector* widget)
    : CMouseTarget(next), widget(widget), pointer(&widget->GetXControl(), &widget->GetYControl())
{
}

void CGUIXYZoomSelectorMouseControl::BeginZoomCapture()
{
    // The flag keeps begin and end calls paired when gestures overlap, such as a right press
    // during a left drag.
    if (zoomCaptured)
        return;
    zoomCaptured = true;
    widget->GetXZoomControl().BeginCapture();
    widget->GetYZoomControl().BeginCapture();
    widget->GetXOffsetControl().BeginCapture();
    widget->GetYOffsetControl().BeginCapture();
}

void CGUIXYZoomSelectorMouseControl::EndZoomCapture()
{
    if (!zoomCaptured)
        return;
    zoomCaptured = false;
    widget->GetXZoomControl().EndCapture();
    widget->GetYZoomControl().EndCapture();
    widget->GetXOffsetControl().EndCapture();
    widget->GetYOffsetControl().EndCapture();
}

void CGUIXYZoomSelectorMouseControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    if (event.IsModifierDown(resetModifier))
    {
        // A reset click is complete on the press: dragging is not set here, so the framing capture
        // has to end here as well.
        BeginZoomCapture();
        widget->GetXZoomControl().ResetToDefault();
        widget->GetYZoomControl().ResetToDefault();
        widget->GetXOffsetControl().ResetToDefault();
        widget->GetYOffsetControl().ResetToDefault();
        EndZoomCapture();
    }
    else
    {
        dragging = true;
        pressPoint = event.GetPosition();
        widget->GetSelectorGraphics().SetSelectionRect(Span(pressPoint, pressPoint));
        BeginZoomCapture();
    }
    CMouseTarget::OnLButtonDown(event);
}

bool CGUIXYZoomSelectorMouseControl::OnMouseDrag(const GUI::IMouseEvent& event)
{
    if (dragging)
        widget->GetSelectorGraphics().SetSelectionRect(Span(pressPoint, event.GetPosition()));
    // The pointer params keep following during a drag, as the move handler is called directly.
    OnMouseMove(event);
    return true;
}

void CGUIXYZoomSelectorMouseControl::OnMouseEnter(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseEnter(event);
    pointer.Follow(event.GetPosition(), widget->GetSelectorGraphics().GetSize());
}

void CGUIXYZoomSelectorMouseControl::OnMouseMove(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseMove(event);
    pointer.Follow(event.GetPosition(), widget->GetSelectorGraphics().GetSize());
}

void CGUIXYZoomSelectorMouseControl::OnLButtonUp(const GUI::IMouseEvent& event)
{
    if (!dragging)
    {
        CMouseTarget::OnLButtonUp(event);
        return;
    }
    dragging = false;
    CGUIXYZoomSelectorGraphics& graphics = widget->GetSelectorGraphics();
    const int w = graphics.GetSize().width, h = graphics.GetSize().height;
    // Both sizes minus one are divisors below, so a smaller pad skips the zoom but still ends the
    // gesture.
    if (w > 1 && h > 1)
    {
        const double zx = widget->GetXControl().GetZoom(), ox = widget->GetXControl().GetOffset();
        const double zy = widget->GetYControl().GetZoom(), oy = widget->GetYControl().GetOffset();
        // The release point kept inside the pixels of the full ranges in the current view.
        const int xMin = int(0.5 - (w - 1) * (zx - 1) * ox);
        const int xMax = int((zx - (zx - 1) * ox) * (w - 1) + 0.5);
        // Offsets count upwards while pixels count downwards, hence 1 - oy. With h 101, zoom 2 and
        // oy 0 the view shows the lower half, and the limits are -99 and 100; at zoom 1 they are 0
        // and 100.
        const int yMin = int(0.5 - (h - 1) * (zy - 1) * (1 - oy));
        const int yMax = int((zy - (zy - 1) * (1 - oy)) * (h - 1) + 0.5);
        Core::C2DPoint release = event.GetPosition();
        release.x = std::min(std::max(release.x, xMin), xMax);
        release.y = std::min(std::max(release.y, yMin), yMax);
        const Core::C2DRectangle r = Span(pressPoint, release);
        graphics.SetSelectionRect(r);

        // Turns the selection's middle from a fraction of the view into a fraction of the full
        // range. With w 101, zoom 2, offset 0.5, x 25 and width 50 it is (0.5 + 0.5) / 2 = 0.5.
        const double cx = ((r.x + r.x + r.width) * 0.5 / (w - 1) + (zx - 1) * ox) / zx;
        const double cy = (1 - (r.y + r.y + r.height) * 0.5 / (h - 1) + (zy - 1) * oy) / zy;
        // A selection 50 wide on a pad 200 wide multiplies the zoom by 4. A width of 1, from a
        // click or a straight vertical drag, keeps the zoom, so that axis is only recentred.
        const double fx = r.width > 1 ? double(w) / r.width : 1.0;
        const double fy = r.height > 1 ? double(h) / r.height : 1.0;
        double zxNew = widget->GetXControl().GetZoom() * fx;
        double zyNew = widget->GetYControl().GetZoom() * fy;
        auto apply = [](Controls::CParamControl& zoom, Controls::CParamControl& offset, double& z, double centre) {
            if (auto* param = zoom.GetParam())
            {
                param->SetValue(z);
                // Read back because the param may hold another value than the one written, and the
                // offset must match the zoom in force.
                z = param->GetValue();
            }
            // At zoom 1 the divisor is zero, so the offset is left alone. For zoom 4 and centre
            // 0.25 the offset is (1 - 0.5) / 3, about 0.167, and the view then runs from 0.125 to
            // 0.375.
            if (z != 1.0)
                if (auto* param = offset.GetParam())
                    param->SetValue((z * centre - 0.5) / (z - 1.0));
        };
        apply(widget->GetXZoomControl(), widget->GetXOffsetControl(), zxNew, cx);
        apply(widget->GetYZoomControl(), widget->GetYOffsetControl(), zyNew, cy);
    }
    // Comes after the param writes so that they all fall inside the capture.
    EndZoomCapture();
    const Core::C2DPoint at = event.GetPosition();
    // An empty rectangle takes the outline away, and the setter repaints the area it covered.
    graphics.SetSelectionRect(Core::C2DRectangle(at.x, at.y, 0, 0));
    CMouseTarget::OnLButtonUp(event);
}

void CGUIXYZoomSelectorMouseControl::OnRButtonDown(const GUI::IMouseEvent&)
{
    // The press only opens the capture; the params are reset on release. Neither right button
    // handler passes its event on to the next target.
    resetting = true;
    BeginZoomCapture();
}

void CGUIXYZoomSelectorMouseControl::OnRButtonUp(const GUI::IMouseEvent&)
{
    if (!resetting)
        return;
    resetting = false;
    widget->GetXZoomControl().ResetToDefault();
    widget->GetYZoomControl().ResetToDefault();
    widget->GetXOffsetControl().ResetToDefault();
    widget->GetYOffsetControl().ResetToDefault();
    EndZoomCapture();
}

void CGUIXYZoomSelectorMouseControl::OnMouseLeave(const GUI::IEvent& event)
{
    // Leaving the pad ends the pointer's gesture; a zoom drag ends with its release.
    pointer.End();
    CMouseTarget::OnMouseLeave(event);
}

// The mouse control's constructor takes the addresses of x and y through this widget, so it must
// stay declared after them.
CGUIXYZoomSelector::CGUIXYZoomSelector(IParam* xParam, IParam* yParam, IParam* xZoomParam, IParam* xOffsetParam,
                                       IParam* yZoomParam, IParam* yOffsetParam)
    : x(xParam), y(yParam), xZoom(xZoomParam), yZoom(yZoomParam), xOffset(xOffsetParam), yOffset(yOffsetParam),
      mouseControl(CLightWidget::GetMouseTarget(), this)
{
    ConnectGraphics();
}

CGUIXYZoomSelector::~CGUIXYZoomSelector()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
