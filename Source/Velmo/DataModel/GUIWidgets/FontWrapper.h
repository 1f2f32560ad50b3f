#pragma once

// The owner adapter through which the font of a drawer or widget W is exposed attribute by
// attribute (face, size, style, weight) to the property wrappers: each getter reads W's
// current font, each setter changes one attribute of a copy and hands the copy back to W.
// Sizes are in skin units: the font height divided by the skin's scale (0: unscaled).
// W offers `const Velmo::Graphics::IFont& GetFont() const` and `SetFont(const IFont&)`.

#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"

#include <algorithm>
#include <cmath>
#include <memory>

template <class W>
class FontWrapper
{
public:
    FontWrapper(W* owner, double scale) : owner(owner), scale(scale) {}

    const char* GetFontFace() const { return owner->GetFont().GetDescription().GetFaceName(); }
    void SetFontFace(const char* face)
    {
        Change([&](Velmo::Graphics::IFontDescription& d) { d.SetFaceName(face ? face : ""); });
    }
    double GetFontSize() const
    {
        const double height = owner->GetFont().GetDescription().GetHeight();
        return scale == 0.0 ? height : RoundHalfAway(height / scale);
    }
    void SetFontSize(double size)
    {
        if (std::isnan(size))
            return;
        double height = RoundHalfAway(scale == 0.0 ? size : size * scale);
        // Heights beyond what a font can have are outside input: keep them representable.
        height = std::max(std::min(height, 32767.0), -32767.0);
        Change([&](Velmo::Graphics::IFontDescription& d) { d.SetHeight(int(height), d.GetHeightMode()); });
    }
    int GetFontStyle() const { return owner->GetFont().GetDescription().IsItalic() ? 1 : 0; }
    void SetFontStyle(int style)
    {
        Change([&](Velmo::Graphics::IFontDescription& d) { d.SetItalic(style != 0); });
    }
    int GetFontWeight() const { return owner->GetFont().GetDescription().GetWeight() > 699 ? 1 : 0; }
    void SetFontWeight(int weight)
    {
        Change([&](Velmo::Graphics::IFontDescription& d) { d.SetWeight(weight != 0 ? 700 : 400); });
    }

private:
    static double RoundHalfAway(double x) { return std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5); }

    template <class F>
    void Change(F change)
    {
        std::unique_ptr<Velmo::Graphics::IFont> copy(owner->GetFont().Clone());
        if (!copy)
            return;
        change(copy->GetDescription());
        owner->SetFont(*copy);
    }

    W* owner;
    double scale;
};
