/*
 * Stores the options of one child and notifies the changed event after the new value is in place,
 * so a listener reads the new state. Alignment, relative size and stretch share two helpers that
 * take the field by reference, while x and y also record that they were set explicitly.
 */
#include "Velmo/Layout/LayoutOptions.h"

namespace Velmo::Layout
{

CLayoutOptions::CLayoutOptions(const CLayoutOptions& other)
    : ILayoutOptions(),
      m_hAlign(other.m_hAlign),
      m_vAlign(other.m_vAlign),
      m_x(other.m_x),
      m_y(other.m_y),
      m_xSet(other.m_xSet),
      m_ySet(other.m_ySet),
      m_relativeWidth(other.m_relativeWidth),
      m_relativeHeight(other.m_relativeHeight),
      m_stretch(other.m_stretch)
{
}

void CLayoutOptions::SetInt(int32_t& field, int value)
{
    if (field == value)
        return;
    field = value;
    m_changedEvent.Notify();
}

void CLayoutOptions::SetReal(double& field, float value)
{
    // The float is widened before the comparison, so passing the same fraction again, such as
    // 0.1f, compares equal to the stored double and stays silent.
    const double v = static_cast<double>(value);
    if (field == v)
        return;
    field = v;
    m_changedEvent.Notify();
}

void CLayoutOptions::SetVAlign(int align) { SetInt(m_vAlign, align); }
void CLayoutOptions::SetHAlign(int align) { SetInt(m_hAlign, align); }

void CLayoutOptions::SetX(int x)
{
    // The first explicit x counts as a change even when it equals the stored default.
    const bool changed = !m_xSet || m_x != x;
    m_xSet = true;
    m_x = x;
    if (changed)
        m_changedEvent.Notify();
}

void CLayoutOptions::SetY(int y)
{
    const bool changed = !m_ySet || m_y != y;
    m_ySet = true;
    m_y = y;
    if (changed)
        m_changedEvent.Notify();
}

void CLayoutOptions::SetRelativeWidth(float fraction) { SetReal(m_relativeWidth, fraction); }
void CLayoutOptions::SetRelativeHeight(float fraction) { SetReal(m_relativeHeight, fraction); }
void CLayoutOptions::SetStretch(float stretch) { SetReal(m_stretch, stretch); }

} // namespace Velmo::Layout
