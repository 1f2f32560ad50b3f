#include "Velmo/GUI/WidgetLayoutCell.h"

#include <algorithm>

#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::GUI
{

using Core::C2DDoublePoint;
using Core::C2DPoint;
using Core::C2DSize;
using Layout::LayoutRound;

namespace
{

C2DSize ToCellUnits(const C2DSize& widgetSize, double k)
{
    if (k <= 0)
        return C2DSize(0, 0);
    return C2DSize(LayoutRound(widgetSize.width / k), LayoutRound(widgetSize.height / k));
}

C2DSize ToWidgetUnits(const C2DSize& cellSize, double k)
{
    return C2DSize(LayoutRound(std::max(cellSize.width, 0) * k), LayoutRound(std::max(cellSize.height, 0) * k));
}

} // namespace

CWidgetLayoutCell::CWidgetLayoutCell(IWidget* widget, int hMargin, int vMargin, int spacing, int type)
    : CGroupLayoutCell(widget ? widget->GetSize() : C2DSize(0, 0), hMargin, vMargin, spacing, type),
      m_widget(widget),
      m_widgetWantedVisible(widget ? widget->IsShown() : false)
{
    m_autoWidth = false;
    m_autoHeight = false;
}

CWidgetLayoutCell::~CWidgetLayoutCell()
{
    if (m_sizeListener && m_widget)
        m_widget->GetSizeChangedEvent().RemoveListener(m_sizeListener, true);
    delete m_sizeListener;
}

C2DSize CWidgetLayoutCell::WidgetSizeInCellUnits() const
{
    return m_widget ? ToCellUnits(m_widget->GetSize(), GetAbsoluteScaling()) : C2DSize(0, 0);
}

void CWidgetLayoutCell::ResizeWidget(const C2DSize& size)
{
    // The widget reports the change back through its size event: the flag tells it apart.
    m_resizingWidget = true;
    m_widget->SetSize(size);
    m_resizingWidget = false;
}

void CWidgetLayoutCell::Measure()
{
    const double k = GetAbsoluteScaling();
    if (!m_explicitWidthGiven || !m_explicitHeightGiven)
    {
        const C2DSize u = WidgetSizeInCellUnits();
        if (!m_explicitWidthGiven)
            m_explicitWidth = u.width;
        if (!m_explicitHeightGiven)
            m_explicitHeight = u.height;
    }
    if (!m_sizeDirty.IsDirty())
        return;
    CGroupLayoutCell::Measure();
    if (!m_widget || (!m_autoWidth && !m_autoHeight))
        return;

    // An automatic dimension wraps the content in the client area: add the widget's border.
    const C2DSize scaled = ToWidgetUnits(m_size, k);
    const C2DSize widgetSize = m_widget->GetSize();
    const Core::C2DRectangle client = m_widget->GetClientRect();
    const C2DSize border(widgetSize.width - (client.x + client.width), widgetSize.height - (client.y + client.height));
    const C2DSize target(m_autoWidth ? scaled.width + border.width : scaled.width,
                         m_autoHeight ? scaled.height + border.height : scaled.height);
    if (target == scaled)
        return;
    SetSize(ToCellUnits(target, k));
    m_sizeDirty.ClearDirty();
}

void CWidgetLayoutCell::UpdateVisibility()
{
    if (m_widget && m_showWidget)
        m_widget->Show(IsVisible() && m_widgetWantedVisible);
    CGroupLayoutCell::UpdateVisibility();
}

void CWidgetLayoutCell::SetWidgetVisible(bool visible)
{
    m_widgetWantedVisible = visible;
    if (m_widget && m_showWidget)
        m_widget->Show(visible && IsVisible());
}

void CWidgetLayoutCell::Place(const C2DDoublePoint& origin, const C2DPoint& position)
{
    const bool visible = IsVisible();
    if (m_widget && m_showWidget)
        m_widget->Show(visible && m_widgetWantedVisible);
    if (!visible)
    {
        CGroupLayoutCell::Place(C2DDoublePoint(0.0, 0.0), C2DPoint(0, 0));
        return;
    }
    SetPositionInParent(position, true);
    const double k = GetAbsoluteScaling();
    const double d = m_scaling != 0 ? k / m_scaling : 1.0;
    if (m_widget)
    {
        if (m_positionWidget)
            m_widget->SetPosition(
                C2DPoint(LayoutRound(origin.x + m_offset.x * d), LayoutRound(origin.y + m_offset.y * d)));
        ResizeWidget(ToWidgetUnits(m_size, k));
    }
    // Children start at the widget's own origin: the group adds the offset back.
    CGroupLayoutCell::Place(C2DDoublePoint(-m_offset.x * d, -m_offset.y * d), m_position);
    m_origin = origin;
}

void CWidgetLayoutCell::SetLayoutEnabled(bool enable, bool update)
{
    if (m_widget && enable && !m_sizeListener)
    {
        m_sizeListener = new Core::TCommand<CWidgetLayoutCell>(this, &CWidgetLayoutCell::OnWidgetSizeChanged);
        m_widget->GetSizeChangedEvent().AddListener(m_sizeListener);
    }
    else if (m_widget && !enable && m_sizeListener)
        m_widget->GetSizeChangedEvent().RemoveListener(m_sizeListener, true);
    CGroupLayoutCell::SetLayoutEnabled(enable, update);
}

void CWidgetLayoutCell::SetExplicitSize(const C2DSize& size)
{
    // Given first, so the relayout below measures with the new size, not the widget's.
    m_explicitWidthGiven = true;
    m_explicitHeightGiven = true;
    CGroupLayoutCell::SetExplicitSize(size);
}

void CWidgetLayoutCell::SetExplicitWidth(int width)
{
    m_explicitWidthGiven = true;
    CGroupLayoutCell::SetExplicitWidth(width);
}

void CWidgetLayoutCell::SetExplicitHeight(int height)
{
    m_explicitHeightGiven = true;
    CGroupLayoutCell::SetExplicitHeight(height);
}

void CWidgetLayoutCell::OnWidgetSizeChanged()
{
    if (m_explicitWidthGiven && m_explicitHeightGiven && !m_followMode)
        return;
    const double k = GetAbsoluteScaling();
    if (m_followMode)
    {
        if (m_resizingWidget)
            return;
        SetFixedSize(WidgetSizeInCellUnits());
        // Limits may have clamped the size: write the cell's size back to the widget.
        const C2DSize wanted = ToWidgetUnits(m_size, k);
        if (!(m_widget->GetSize() == wanted))
            ResizeWidget(wanted);
        return;
    }
    C2DSize u = WidgetSizeInCellUnits();
    if (m_explicitWidthGiven)
        u.width = m_explicitWidth;
    if (m_explicitHeightGiven)
        u.height = m_explicitHeight;
    if (m_resizingWidget)
    {
        // The cell's own resize: remember it without laying out again.
        m_explicitWidth = u.width;
        m_explicitHeight = u.height;
        return;
    }
    CGroupLayoutCell::SetExplicitSize(u);
    if (m_sizeDirty.IsDirty() && (!m_options || m_options->GetStretch() == 0.0f))
        Measure();
}

} // namespace Velmo::GUI
