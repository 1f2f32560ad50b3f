/*
 * Wraps cairo patterns as objects that select themselves on the surface that made them. Adopt
 * checks a freshly created pattern, wraps it and drops the creation reference, leaving the
 * wrapper's own. Selection then goes through the owner, either to its context or to its mask.
 */
#include "Velmo/Graphics/CairoPattern.h"

namespace Velmo::Graphics
{
namespace
{
bool Usable(cairo_pattern_t* created)
{
    if (!created)
        return false;
    // Cairo reports failure through a pattern object in an error state, so a non-null pointer
    // alone proves nothing.
    if (cairo_pattern_status(created) != CAIRO_STATUS_SUCCESS)
    {
        cairo_pattern_destroy(created);
        return false;
    }
    return true;
}
} // namespace

CairoPattern::CairoPattern(ICairoPatternOwner* owner, cairo_pattern_t* pattern)
    : m_pattern(cairo_pattern_reference(pattern)), m_owner(owner)
{
}

CairoPattern::~CairoPattern()
{
    cairo_pattern_destroy(m_pattern);
}

void CairoPattern::SelectAsSource()
{
    // Once the owner has let go of its context, selecting does nothing.
    if (cairo_t* context = m_owner->GetContext())
        cairo_set_source(context, m_pattern);
}

void CairoPattern::SelectAsMask()
{
    m_owner->SetMaskPattern(m_pattern);
}

void CairoPattern::SetExtend(int extension)
{
    cairo_pattern_set_extend(m_pattern, static_cast<cairo_extend_t>(extension));
}

void CairoPattern::SetFilter(int filter)
{
    cairo_pattern_set_filter(m_pattern, static_cast<cairo_filter_t>(filter));
}

CairoPattern* CairoPattern::Adopt(ICairoPatternOwner* owner, cairo_pattern_t* created)
{
    if (!Usable(created))
        return nullptr;
    auto* pattern = new CairoPattern(owner, created);
    // The constructor took its own reference, so the count goes from 1 to 2 and back to 1 here.
    cairo_pattern_destroy(created);
    return pattern;
}

void CairoGradientPattern::AddColorStopRGB(double offset, double r, double g, double b)
{
    cairo_pattern_add_color_stop_rgb(m_pattern, offset, r, g, b);
}

void CairoGradientPattern::AddColorStopRGBA(double offset, double r, double g, double b, double a)
{
    cairo_pattern_add_color_stop_rgba(m_pattern, offset, r, g, b, a);
}

CairoGradientPattern* CairoGradientPattern::Adopt(ICairoPatternOwner* owner, cairo_pattern_t* created)
{
    if (!Usable(created))
        return nullptr;
    auto* pattern = new CairoGradientPattern(owner, created);
    cairo_pattern_destroy(created);
    return pattern;
}
} // namespace Velmo::Graphics
