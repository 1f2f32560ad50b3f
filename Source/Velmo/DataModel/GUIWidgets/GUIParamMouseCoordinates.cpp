/*
 * Maps the mouse position over a widget to two params, one per axis. Entering or moving inside
 * opens a capture on both params; leaving or destruction closes it. The hovering flag keeps the
 * begin and end calls paired.
 */
#include "Velmo/DataModel/GUIWidgets/GUIParamMouseCoordinates.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::DataModel::GUIWidgets
{

CMouseCoordinatesMouseControl::CMouseCoordinatesMouseControl(GUI::IMouseTarget* next, Graphics::IConst2DSize* size,
                                                             Controls::CParamControl* x, Controls::CParamControl* y)
    : GUI::CMouseTarget(next), size(size), x(x), y(y)
{
}

CMouseCoordinatesMouseControl::~CMouseCoordinatesMouseControl()
{
    EndHover();
}

// May be called repeatedly: without an open hover it does nothing, so the widget's destructor and
// the control's own can both call it.
void CMouseCoordinatesMouseControl::EndHover()
{
    if (!hovering)
        return;
    hovering = false;
    x->EndCapture();
    y->EndCapture();
}

void CMouseCoordinatesMouseControl::OnMouseMove(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseMove(event);
    Follow(event);
}

void CMouseCoordinatesMouseControl::OnMouseEnter(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseEnter(event);
    Follow(event);
}

void CMouseCoordinatesMouseControl::Follow(const GUI::IMouseEvent& event)
{
    const Core::C2DSize s = size->GetSize();
    const Core::C2DPoint p = event.GetPosition();
    // Points outside the area change nothing and leave an open hover open.
    if (p.x < 0 || p.y < 0 || p.x >= s.width || p.y >= s.height)
        return;
    if (!hovering)
    {
        hovering = true;
        x->BeginCapture();
        y->BeginCapture();
    }
    // The last pixel maps to 1, hence width - 1: x = 50 of 101 gives 0.5. A width of 1 would
    // divide by zero.
    if (s.width > 1)
        x->SetPosition(double(p.x) / double(s.width - 1));
    // Pixels count downwards but the param upwards: of 101 rows, row 0 gives 1 and row 100 gives
    // 0.
    if (s.height > 1)
        y->SetPosition(double(s.height - p.y - 1) / double(s.height - 1));
}

void CMouseCoordinatesMouseControl::OnMouseLeave(const GUI::IEvent& event)
{
    CMouseTarget::OnMouseLeave(event);
    EndHover();
}

CGUIParamMouseCoordinates::CGUIParamMouseCoordinates(Controls::IWritableParamObject* xParam,
                                                     Controls::IWritableParamObject* yParam)
    : xControl(xParam), yControl(yParam),
      mouseControl(CLightWidget::GetMouseTarget(), &graphics, &xControl, &yControl)
{
    ConnectGraphics();
}

CGUIParamMouseCoordinates::~CGUIParamMouseCoordinates()
{
    DisconnectGraphics();
    mouseControl.EndHover();
}

} // namespace Velmo::DataModel::GUIWidgets
