/*
 * Keeps the geometry, visibility and scaling of one cell and decides who lays out again after a
 * change. Show, SetScaling and the size limits go through Relayout, fixed sizes through
 * OnSizeChanged and offsets through OnOffsetChanged. While layout is disabled these only leave
 * dirty marks, which SetLayoutEnabled (when asked to update) or the outermost EndLayoutChange
 * turns into work. Measure and Place come from the derived class, and Relayout calls Place itself
 * only when the change does not go up to the parent.
 */
#include "Velmo/Layout/LayoutCell.h"

#include <cmath>

namespace Velmo::Layout
{

using Core::C2DDoublePoint;
using Core::C2DPoint;
using Core::C2DSize;

// The cast truncates toward zero, so half a unit is added away from zero first: 2.5 gives 3 and
// -2.5 gives -3, where adding 0.5 to both would give -2.
int32_t LayoutRound(double value)
{
    return static_cast<int32_t>(value >= 0 ? value + 0.5 : value - 0.5);
}

// A negative limit, such as the initial -1, means no limit. With maximum 50 and minimum 80, a
// width of 60 is cut to 50 and then raised to 80.
int32_t CLayoutCell::ClampWidth(int32_t width) const
{
    if (m_maxSize.width >= 0 && width > m_maxSize.width)
        width = m_maxSize.width;
    if (m_minSize.width >= 0 && width < m_minSize.width)
        width = m_minSize.width;
    return width;
}

int32_t CLayoutCell::ClampHeight(int32_t height) const
{
    if (m_maxSize.height >= 0 && height > m_maxSize.height)
        height = m_maxSize.height;
    if (m_minSize.height >= 0 && height < m_minSize.height)
        height = m_minSize.height;
    return height;
}

void CLayoutCell::SetSize(const C2DSize& size)
{
    // A fixed dimension passes its current value through the clamp, so limits set later still
    // apply to it.
    const C2DSize s(ClampWidth(m_fixedWidth ? m_size.width : size.width),
                    ClampHeight(m_fixedHeight ? m_size.height : size.height));
    if (s == m_size)
        return;
    m_size = s;
    m_sizeDirty.SetDirty();
    m_sizeEvent.Notify();
}

void CLayoutCell::Relocate()
{
    LayoutAt(m_origin);
}

void CLayoutCell::LayoutAt(const C2DDoublePoint& origin)
{
    Measure();
    Place(origin, C2DPoint(0, 0));
}

ILayoutCell* CLayoutCell::GetParent() const
{
    return m_parent;
}

void CLayoutCell::SetParent(IGroupLayoutCell* parent, ILayoutOptions* options)
{
    m_parent = parent;
    m_options = options;
}

void CLayoutCell::Detach()
{
    if (!m_parent)
        return;
    // The options belong to the parent's child entry and die with it, so the pointer is dropped
    // before the removal; m_parent is still needed for the call.
    m_options = nullptr;
    m_parent->RemoveChild(this, false);
    m_parent = nullptr;
}

void CLayoutCell::Show(bool show)
{
    if (m_shown == show)
        return;
    m_shown = show;
    // A cell just hidden fails the m_shown tests in Relayout, so this flag is what carries the
    // change to the parent.
    m_shownChanged = true;
    Relayout();
}

bool CLayoutCell::IsVisible() const
{
    if (!m_shown)
        return false;
    return m_parent ? m_parent->IsVisible() : true;
}

void CLayoutCell::SetScaling(double scaling)
{
    if (std::isnan(scaling) || scaling == m_scaling)
        return;
    m_scaling = scaling;
    m_scalingChanged = true;
    Relayout();
}

double CLayoutCell::GetAbsoluteScaling() const
{
    return m_parent ? m_parent->GetAbsoluteScaling() * m_scaling : m_scaling;
}

void CLayoutCell::SetLayoutEnabled(bool enable, bool update)
{
    m_layoutEnabled = enable;
    if (!enable || !update)
        return;
    if (m_sizeDirty.IsDirty())
        Relayout();
    else if (m_positionDirty.IsDirty())
        OnOffsetChanged();
}

void CLayoutCell::Relayout()
{
    m_sizeDirty.SetDirty();
    if (!m_layoutEnabled)
        return;
    // Measure may set a size that is partly undone below; holding the events lets listeners hear
    // only the net change. The answer is false when a caller already holds them, and then they
    // stay held.
    const bool wasEnabled = EnableNotifications(false);
    const C2DSize before = m_size;
    Measure();
    if (m_options && m_options->GetStretch() == 0.0f)
    {
        // Relative dimensions belong to the parent: keep what it gave.
        const bool relativeWidth = m_options->GetRelativeWidth() >= 0;
        const bool relativeHeight = m_options->GetRelativeHeight() >= 0;
        C2DSize s = m_size;
        if (relativeWidth)
            s.width = before.width;
        if (relativeHeight)
            s.height = before.height;
        SetSize(s);
        if (relativeWidth && relativeHeight)
            m_scalingChanged = false;
    }
    const bool escalate = m_parent &&
                          (m_relayoutPending || (m_shown && !(m_size == before)) ||
                           (m_shown && m_scalingChanged) || m_shownChanged);
    if (escalate)
        m_parent->Relayout();
    else
        Place(m_origin, m_position);
    // These flags outlive the early return for disabled layout, so the next effective relayout
    // still knows why to escalate.
    m_shownChanged = false;
    m_scalingChanged = false;
    m_relayoutPending = false;
    if (wasEnabled)
        EnableNotifications(true);
}

bool CLayoutCell::EnableNotifications(bool enable)
{
    const bool previous = m_notificationsEnabled;
    if (previous == enable)
        return previous;
    m_notificationsEnabled = enable;
    m_sizeEvent.EnableNotifications(enable);
    m_positionEvent.EnableNotifications(enable);
    if (!enable)
    {
        // The snapshot makes resuming compare end points: a size going from 10 to 20 and back to
        // 10 raises no event.
        m_savedPosition = m_position;
        m_savedSize = m_size;
    }
    else
    {
        if (!(m_size == m_savedSize))
            m_sizeEvent.Notify();
        if (!(m_position == m_savedPosition))
            m_positionEvent.Notify();
    }
    return previous;
}

void CLayoutCell::BeginLayoutChange()
{
    // Only the outermost Begin and End pair touches the layout flag, so calls can nest.
    if (++m_changeDepth != 1)
        return;
    m_savedLayoutEnabled = IsLayoutEnabled();
    m_layoutEnabled = false;
}

void CLayoutCell::EndLayoutChange()
{
    if (--m_changeDepth != 0 || !m_savedLayoutEnabled)
        return;
    m_layoutEnabled = true;
    if (m_sizeDirty.IsDirty())
        Relayout();
    else if (m_positionDirty.IsDirty())
        OnOffsetChanged();
}

void CLayoutCell::SetFixedSize(const C2DSize& size)
{
    m_fixedWidth = true;
    m_fixedHeight = true;
    if (size == m_size)
        return;
    const C2DSize s(ClampWidth(size.width), ClampHeight(size.height));
    if (s == m_size)
        return;
    // Written directly, since SetSize would keep the old size now that the fixed flags are set.
    m_size = s;
    OnSizeChanged();
}

void CLayoutCell::SetFixedWidth(const C2DSize& size)
{
    m_fixedWidth = true;
    if (size.width == m_size.width)
        return;
    const int32_t w = ClampWidth(size.width);
    if (w == m_size.width)
        return;
    m_size.width = w;
    OnSizeChanged();
}

void CLayoutCell::SetFixedHeight(const C2DSize& size)
{
    m_fixedHeight = true;
    if (size.height == m_size.height)
        return;
    const int32_t h = ClampHeight(size.height);
    if (h == m_size.height)
        return;
    m_size.height = h;
    OnSizeChanged();
}

void CLayoutCell::SetMaxSize(const C2DSize& size)
{
    if (size == m_maxSize)
        return;
    m_maxSize = size;
    Relayout();
}

void CLayoutCell::SetMinSize(const C2DSize& size)
{
    if (size == m_minSize)
        return;
    m_minSize = size;
    Relayout();
}

void CLayoutCell::SetOffset(const C2DPoint& offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    OnOffsetChanged();
}

void CLayoutCell::OnSizeChanged()
{
    m_sizeDirty.SetDirty();
    // Stays set while layout is disabled: a later Relayout sees no size difference and needs it to
    // escalate.
    m_relayoutPending = true;
    m_sizeEvent.Notify();
    if (!m_layoutEnabled)
        return;
    m_relayoutPending = false;
    if (m_parent)
    {
        m_parent->Relayout();
        return;
    }
    Measure();
    Place(m_origin, m_position);
}

void CLayoutCell::OnOffsetChanged()
{
    m_positionDirty.SetDirty();
    if (m_layoutEnabled)
        Place(m_origin, m_position);
}

void CLayoutCell::SetPositionInParent(const C2DPoint& position, bool clearPositionDirty)
{
    if (clearPositionDirty)
        m_positionDirty.ClearDirty();
    if (position == m_position)
        return;
    m_position = position;
    m_positionEvent.Notify();
}

} // namespace Velmo::Layout
