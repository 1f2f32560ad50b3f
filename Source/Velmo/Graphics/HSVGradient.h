#pragma once

#include "Velmo/Core/Color.h"

namespace Velmo::Graphics
{
// A two-colour gradient in HSV: hue in sextants (0 <= hue < 6: 0 red, 2 green,
// 4 blue), saturation 0..1, value 0..255.
class CHSVGradient
{
public:
    void SetStartColor(const Core::CColor& rgb);
    void SetEndColor(const Core::CColor& rgb);
    // The colour at t (0 start, 1 end) as red, green and blue from 0 to 1; hue does not wrap.
    void GetColorAt(double t, double& red, double& green, double& blue) const;

    double startHue = 0;
    double startSaturation = 0;
    double startValue = 0;
    double endHue = 0;
    double endSaturation = 0;
    double endValue = 0;
};

// Hue in sextants, saturation 0..1, value 0..255 (the largest byte).
void RGBToHSV(const Core::CColor& rgb, double& hue, double& saturation, double& value);
} // namespace Velmo::Graphics
