/*
 * Turns a hovering pointer into two param positions: enter and move events go to the next mouse
 * target first and are then placed against the widget's size, and a leave ends the captures. The
 * widget owns both controls and the empty graphics that supplies the size; the mouse target only
 * borrows them, so it is declared after them and destroyed before them.
 */
#include "Velmo/GUIWidgets/GUIParamMouseCoordinates.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::DataModel::GUIWidgets
{

CMouseCoordinatesMouseControl::CMouseCoordinatesMouseControl(GUI::IMouseTarget* next, Graphics::IConst2DSize* size,
                                                             Controls::CParamControl* x, Controls::CParamControl* y)
    : GUI::CMouseTarget(next), size(size), pointer(x, y)
{
}

CMouseCoordinatesMouseControl::~CMouseCoordinatesMouseControl()
{
    EndHover();
}

void CMouseCoordinatesMouseControl::OnMouseMove(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseMove(event);
    // The size is read at each event, so a resize during a hover counts from the next move.
    pointer.Follow(event.GetPosition(), size->GetSize());
}

void CMouseCoordinatesMouseControl::OnMouseEnter(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseEnter(event);
    pointer.Follow(event.GetPosition(), size->GetSize());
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
