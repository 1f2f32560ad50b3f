#pragma once

#include "Velmo/Graphics/GradientDrawPattern.h"

#include <cairo.h>

namespace Velmo::Graphics
{
// What a pattern acts on: the cairo drawing surface that made it.
class ICairoPatternOwner
{
public:
    // The surface's context; null once it let go of it.
    virtual cairo_t* GetContext() const = 0;
    // Makes `pattern` the mask (null clears it).
    virtual void SetMaskPattern(cairo_pattern_t* pattern) = 0;

protected:
    ~ICairoPatternOwner() = default;
};

// A pattern of a cairo drawing surface; holds one reference to its cairo
// pattern and acts on the surface that made it (which must outlive it).
class CairoPattern : public virtual IDrawPattern
{
public:
    CairoPattern(ICairoPatternOwner* owner, cairo_pattern_t* pattern);
    ~CairoPattern() override;
    CairoPattern(const CairoPattern&) = delete;
    CairoPattern& operator=(const CairoPattern&) = delete;

    void SelectAsSource() override;
    void SelectAsMask() override;
    void SetExtend(int extension) override;
    void SetFilter(int filter) override;

    // A new pattern object over a pattern cairo just made (its creation
    // reference is released either way), or null when cairo gave none or one in error.
    static CairoPattern* Adopt(ICairoPatternOwner* owner, cairo_pattern_t* created);

protected:
    cairo_pattern_t* m_pattern;

private:
    ICairoPatternOwner* m_owner;
};

class CairoGradientPattern : public CairoPattern, public virtual IGradientDrawPattern
{
public:
    using CairoPattern::CairoPattern;

    void AddColorStopRGB(double offset, double r, double g, double b) override;
    void AddColorStopRGBA(double offset, double r, double g, double b, double a) override;

    static CairoGradientPattern* Adopt(ICairoPatternOwner* owner, cairo_pattern_t* created);
};
} // namespace Velmo::Graphics
