/*
 * Keeps the margins, the automatic or explicit size and the internal alignment of a cell with
 * children, and asks for a relayout when one of them really changes. Measure gets the content size
 * from the derived class through ComputeContentSize and derives this cell's size from it. A
 * derived class builds an element with MakeElement, puts it in its own list and then calls Adopt;
 * before dropping it, it calls StopListening and DestroyChild.
 */
#include "Velmo/Layout/BaseGroupLayoutCell.h"

#include <algorithm>
#include <memory>

namespace Velmo::Layout
{

using Core::C2DDoublePoint;
using Core::C2DPoint;
using Core::C2DSize;

CBaseGroupLayoutCell::CBaseGroupLayoutCell(int hMargin, int vMargin)
    : m_relayoutCommand(this, &CBaseGroupLayoutCell::RunRelayout), m_hMargin(hMargin), m_vMargin(vMargin)
{
}

// Each axis chooses on its own, so a fixed width can go with an automatic height. The flag is
// cleared last, which also wipes a mark set on it during the measuring.
void CBaseGroupLayoutCell::Measure()
{
    if (!m_sizeDirty.IsDirty())
        return;
    ComputeContentSize(true);
    SetSize(C2DSize(m_autoWidth ? m_contentSize.width : m_explicitWidth,
                    m_autoHeight ? m_contentSize.height : m_explicitHeight));
    m_sizeDirty.ClearDirty();
}

void CBaseGroupLayoutCell::SetIntAndRelayout(int32_t& field, int value)
{
    if (field == value)
        return;
    field = value;
    Relayout();
}

void CBaseGroupLayoutCell::SetAutoWidth(bool automatic)
{
    if (m_autoWidth == automatic)
        return;
    m_autoWidth = automatic;
    Relayout();
}

void CBaseGroupLayoutCell::SetAutoHeight(bool automatic)
{
    if (m_autoHeight == automatic)
        return;
    m_autoHeight = automatic;
    Relayout();
}

void CBaseGroupLayoutCell::SetAutoSize(bool automatic)
{
    if (m_autoWidth == automatic && m_autoHeight == automatic)
        return;
    m_autoWidth = automatic;
    m_autoHeight = automatic;
    Relayout();
}

void CBaseGroupLayoutCell::SetExplicitSize(const C2DSize& size)
{
    if (size.width == m_explicitWidth && size.height == m_explicitHeight)
        return;
    m_explicitWidth = size.width;
    m_explicitHeight = size.height;
    Relayout();
}

void CBaseGroupLayoutCell::SetExplicitWidth(int width) { SetIntAndRelayout(m_explicitWidth, width); }
void CBaseGroupLayoutCell::SetExplicitHeight(int height) { SetIntAndRelayout(m_explicitHeight, height); }

void CBaseGroupLayoutCell::SetInternalAlignment(const C2DPoint& hv)
{
    if (hv.x == m_internalHAlign && hv.y == m_internalVAlign)
        return;
    m_internalHAlign = hv.x;
    m_internalVAlign = hv.y;
    Relayout();
}

void CBaseGroupLayoutCell::SetInternalHAlign(int align) { SetIntAndRelayout(m_internalHAlign, align); }
void CBaseGroupLayoutCell::SetInternalVAlign(int align) { SetIntAndRelayout(m_internalVAlign, align); }
void CBaseGroupLayoutCell::SetHMargin(int margin) { SetIntAndRelayout(m_hMargin, margin); }
void CBaseGroupLayoutCell::SetVMargin(int margin) { SetIntAndRelayout(m_vMargin, margin); }

C2DSize CBaseGroupLayoutCell::GetScaledSize(const ILayoutCell* cell)
{
    if (!cell)
        return C2DSize(0, 0);
    const C2DSize s = cell->GetSize();
    const double scaling = cell->GetScaling();
    return C2DSize(LayoutRound(s.width * scaling), LayoutRound(s.height * scaling));
}

// Inverse of GetScaledSize up to rounding: at scaling 0.5 a width of 50 is stored as 100, but at
// scaling 2 a width of 5 is stored as 2 or 3 and reads back as 4 or 6.
void CBaseGroupLayoutCell::SetScaledSize(ILayoutCell* cell, const C2DSize& inParentUnits)
{
    if (!cell)
        return;
    const double scaling = cell->GetScaling();
    if (scaling <= 0)
    {
        cell->SetSize(C2DSize(0, 0));
        return;
    }
    const double f = 1.0 / scaling;
    cell->SetSize(C2DSize(LayoutRound(inParentUnits.width * f), LayoutRound(inParentUnits.height * f)));
}

C2DDoublePoint CBaseGroupLayoutCell::ComputeChildOrigin(const C2DDoublePoint& origin,
                                                        const C2DPoint& childPosition, double k) const
{
    // Takes this group's own scaling out of k, so the offset counts in the parent's units. With k
    // = 6 and m_scaling = 2, a child position of 10 moves the origin by 60, an offset of 10 by 30.
    // A zero scaling cannot be divided out, hence the 1.
    const double f = m_scaling != 0 ? k / m_scaling : 1.0;
    return C2DDoublePoint(origin.x + k * (m_hMargin + childPosition.x) + m_offset.x * f,
                          origin.y + k * (m_vMargin + childPosition.y) + m_offset.y * f);
}

C2DSize CBaseGroupLayoutCell::GetChildScaledSize(const CLayoutElement& element, bool measureChildren)
{
    ILayoutCell* child = element.cell;
    if (measureChildren)
        child->Measure();
    C2DSize s = child->GetSize();
    // A relative dimension depends on this group's size, which is not settled while measuring, so
    // the minimum stands in for it, a negative one counting as 0.
    if (measureChildren && element.options)
    {
        const C2DSize minimum = child->GetMinSize();
        if (element.options->RelativeWidth() >= 0)
            s.width = std::max(minimum.width, 0);
        if (element.options->RelativeHeight() >= 0)
            s.height = std::max(minimum.height, 0);
    }
    const double scaling = child->GetScaling();
    return C2DSize(LayoutRound(s.width * scaling), LayoutRound(s.height * scaling));
}

// Content larger than the group starts before it: with self 100 and content 140, centring returns
// -20 and far alignment -40.
int32_t CBaseGroupLayoutCell::AlignedStart(int align, int32_t self, int32_t content)
{
    if (content == self)
        return 0;
    if (align == 1)
        return (self - content) / 2;
    if (align == 2)
        return self - content;
    return 0;
}

void CBaseGroupLayoutCell::Listen(CLayoutElement& element)
{
    element.options->GetChangedEvent().AddListener(m_relayoutCommand);
}

void CBaseGroupLayoutCell::StopListening(CLayoutElement& element)
{
    element.options->GetChangedEvent().RemoveListener(m_relayoutCommand);
}

void CBaseGroupLayoutCell::DestroyChild(CLayoutElement& element)
{
    // With any ownership other than 1 the cell is only forgotten and lives on.
    if (element.ownership == 1)
        delete element.cell;
    element.cell = nullptr;
}

CBaseGroupLayoutCell::CLayoutElement CBaseGroupLayoutCell::MakeElement(ILayoutCell* child,
                                                                      const CLayoutOptions& options, int ownership)
{
    CLayoutElement element;
    element.cell = child;
    element.options = std::make_unique<CLayoutOptions>(options);
    element.ownership = ownership;
    return element;
}

// The element must already be in its list, since the relayout may walk it. Listening starts last,
// so option changes made during SetParent or Relayout do not reach m_relayoutCommand. The returned
// pointer is good until the element is destroyed.
ILayoutOptions* CBaseGroupLayoutCell::Adopt(CLayoutElement& element)
{
    element.cell->SetParent(this, element.options.get());
    Relayout();
    Listen(element);
    return element.options.get();
}

} // namespace Velmo::Layout
