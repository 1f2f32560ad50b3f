/*
 * Keeps a layout cell and a GUI object in step, in both directions. Place writes position, size
 * and visibility to the object; OnObjectSizeChanged, run by the size listener, takes the object's
 * own size back into the cell's fixed or explicit size. m_resizingWidget is set during the cell's
 * own writes, which stops the two directions from feeding each other. Sizes cross between cell and
 * object units through the absolute scaling, with rounding both ways.
 */
#include "Velmo/GUI/ObjectLayoutCell.h"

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

C2DSize ToCellUnits(const C2DSize& objectSize, double k)
{
    // A scaling of 0 would divide by zero, so it gives an empty size, as a negative one does.
    // Otherwise 150 object units at k = 1.5 are 100 cell units.
    if (k <= 0)
        return C2DSize(0, 0);
    return C2DSize(LayoutRound(objectSize.width / k), LayoutRound(objectSize.height / k));
}

C2DSize ToObjectUnits(const C2DSize& cellSize, double k)
{
    return C2DSize(LayoutRound(std::max(cellSize.width, 0) * k), LayoutRound(std::max(cellSize.height, 0) * k));
}

} // namespace

CObjectLayoutCell::CObjectLayoutCell(IObject* object, int hMargin, int vMargin, int spacing, int type,
                                     bool pushSizeBack)
    : CGroupLayoutCell(object ? object->GetSize() : C2DSize(0, 0), hMargin, vMargin, spacing, type),
      m_object(object),
      m_widgetWantedVisible(object ? object->IsShown() : false),
      m_pushSizeBack(pushSizeBack)
{
    m_autoWidth = false;
    m_autoHeight = false;
}

CObjectLayoutCell::~CObjectLayoutCell()
{
    if (m_sizeListener && m_object)
        m_object->GetSizeChangedEvent().RemoveListener(m_sizeListener, true);
    delete m_sizeListener;
}

C2DSize CObjectLayoutCell::ObjectSizeInCellUnits() const
{
    return m_object ? ToCellUnits(m_object->GetSize(), GetAbsoluteScaling()) : C2DSize(0, 0);
}

C2DSize CObjectLayoutCell::CellSizeInObjectUnits() const
{
    return ToObjectUnits(m_size, GetAbsoluteScaling());
}

// Needs a non-null object: Place tests for it, and OnObjectSizeChanged runs as a listener of the
// object itself.
void CObjectLayoutCell::ResizeObject(const C2DSize& size)
{
    // The object reports the change back through its size event: the flag tells it apart.
    m_resizingWidget = true;
    m_object->SetSize(size);
    m_resizingWidget = false;
}

void CObjectLayoutCell::Measure()
{
    // Comes before the dirty test, so a dimension that was not set explicitly is refreshed from
    // the object even when the cell is clean.
    if (!m_explicitWidthGiven || !m_explicitHeightGiven)
    {
        const C2DSize u = ObjectSizeInCellUnits();
        if (!m_explicitWidthGiven)
            m_explicitWidth = u.width;
        if (!m_explicitHeightGiven)
            m_explicitHeight = u.height;
    }
    if (!m_sizeDirty.IsDirty())
        return;
    CGroupLayoutCell::Measure();
    FitToContent();
}

void CObjectLayoutCell::UpdateVisibility()
{
    if (m_object && m_showWidget)
        m_object->Show(IsVisible() && m_widgetWantedVisible);
    CGroupLayoutCell::UpdateVisibility();
}

void CObjectLayoutCell::SetWidgetVisible(bool visible)
{
    m_widgetWantedVisible = visible;
    if (m_object && m_showWidget)
        m_object->Show(visible && IsVisible());
}

void CObjectLayoutCell::Place(const C2DDoublePoint& origin, const C2DPoint& position)
{
    const bool visible = IsVisible();
    if (m_object && m_showWidget)
        m_object->Show(visible && m_widgetWantedVisible);
    // A hidden cell leaves the object's position and size as they were.
    if (!visible)
    {
        CGroupLayoutCell::Place(C2DDoublePoint(0.0, 0.0), C2DPoint(0, 0));
        return;
    }
    SetPositionInParent(position, true);
    const double k = GetAbsoluteScaling();
    // Absolute scaling without the cell's own share: with k = 3 and m_scaling = 2, d is 1.5, so an
    // offset of 10 moves the object by 15 while a width of 10 becomes 30.
    const double d = m_scaling != 0 ? k / m_scaling : 1.0;
    if (m_object)
    {
        if (m_positionWidget)
            m_object->SetPosition(
                C2DPoint(LayoutRound(origin.x + m_offset.x * d), LayoutRound(origin.y + m_offset.y * d)));
        ResizeObject(ToObjectUnits(m_size, k));
    }
    // Children start at the object's own origin: the group adds the offset back.
    CGroupLayoutCell::Place(C2DDoublePoint(-m_offset.x * d, -m_offset.y * d), m_position);
    // Set last, since the group call above was given a shifted origin and the cell's real one must
    // remain.
    m_origin = origin;
}

void CObjectLayoutCell::SetLayoutEnabled(bool enable, bool update)
{
    if (m_object && enable && !m_sizeListener)
    {
        m_sizeListener = new Core::TCommand<CObjectLayoutCell>(this, &CObjectLayoutCell::OnObjectSizeChanged);
        m_object->GetSizeChangedEvent().AddListener(m_sizeListener);
    }
    else if (m_object && !enable && m_sizeListener)
        m_object->GetSizeChangedEvent().RemoveListener(m_sizeListener, true);
    CGroupLayoutCell::SetLayoutEnabled(enable, update);
}

void CObjectLayoutCell::SetExplicitSize(const C2DSize& size)
{
    // Given first, so the relayout below measures with the new size, not the object's.
    m_explicitWidthGiven = true;
    m_explicitHeightGiven = true;
    CGroupLayoutCell::SetExplicitSize(size);
}

void CObjectLayoutCell::SetExplicitWidth(int width)
{
    m_explicitWidthGiven = true;
    CGroupLayoutCell::SetExplicitWidth(width);
}

void CObjectLayoutCell::SetExplicitHeight(int height)
{
    m_explicitHeightGiven = true;
    CGroupLayoutCell::SetExplicitHeight(height);
}

void CObjectLayoutCell::OnObjectSizeChanged()
{
    // Both dimensions are fixed by the caller, so the object's size has no say.
    if (m_explicitWidthGiven && m_explicitHeightGiven && !m_followMode)
        return;
    if (m_followMode)
    {
        if (m_resizingWidget)
            return;
        SetFixedSize(ObjectSizeInCellUnits());
        // Limits may have clamped the size: write the cell's size back to the object.
        const C2DSize wanted = CellSizeInObjectUnits();
        if (!(m_object->GetSize() == wanted))
            ResizeObject(wanted);
        return;
    }
    C2DSize u = ObjectSizeInCellUnits();
    // An object of 200 x 80 at scaling 2 gives 100 x 40; with an explicit width of 60 the layout
    // gets 60 x 40.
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
    // The base version on purpose: this class's override would mark both dimensions as given and
    // the cell would stop following the object.
    CGroupLayoutCell::SetExplicitSize(u);
    if (m_sizeDirty.IsDirty() && (!m_options || m_options->GetStretch() == 0.0f))
        Measure();
    if (!m_pushSizeBack)
        return;
    // The layout may have kept another size (an explicit dimension, limits): show it.
    const C2DSize wanted = CellSizeInObjectUnits();
    if (!(m_object->GetSize() == wanted))
        ResizeObject(wanted);
}

} // namespace Velmo::GUI
