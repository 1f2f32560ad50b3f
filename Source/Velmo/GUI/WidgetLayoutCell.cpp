/*
 * Grows the automatic dimensions of a widget's layout cell by the widget's border, working in
 * object units and storing the result divided by the absolute scaling.
 */
#include "Velmo/GUI/WidgetLayoutCell.h"

#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::GUI
{

using Core::C2DSize;
using Layout::LayoutRound;

CWidgetLayoutCell::CWidgetLayoutCell(IWidget* widget, int hMargin, int vMargin, int spacing, int type)
    : CObjectLayoutCell(widget, hMargin, vMargin, spacing, type, false), m_widget(widget)
{
}

void CWidgetLayoutCell::FitToContent()
{
    if (!m_widget || (!m_autoWidth && !m_autoHeight))
        return;
    // An automatic dimension wraps the content in the client area: add the widget's border.
    const C2DSize scaled = CellSizeInObjectUnits();
    const C2DSize widgetSize = m_widget->GetSize();
    const Core::C2DRectangle client = m_widget->GetClientRect();
    // What lies beyond the client area's right and bottom edges: a width of 104 with a client area
    // from 0 to 100 gives 4.
    const C2DSize border(widgetSize.width - (client.x + client.width), widgetSize.height - (client.y + client.height));
    const C2DSize target(m_autoWidth ? scaled.width + border.width : scaled.width,
                         m_autoHeight ? scaled.height + border.height : scaled.height);
    if (target == scaled)
        return;
    const double k = GetAbsoluteScaling();
    // Back to unscaled units: a target width of 150 at scaling 1.5 is stored as 100. A scaling of
    // zero or less stores an empty size instead of dividing.
    SetSize(k <= 0 ? C2DSize(0, 0) : C2DSize(LayoutRound(target.width / k), LayoutRound(target.height / k)));
    m_sizeDirty.ClearDirty();
}

} // namespace Velmo::GUI
