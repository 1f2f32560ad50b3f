/*
 * Converts byte colours to hue, saturation and value, and blends two such colours back into red,
 * green and blue. The setters store both ends in HSV through RGBToHSV, and GetColorAt interpolates
 * the three components separately before converting the result.
 */
#include "Velmo/Graphics/HSVGradient.h"

#include <algorithm>
#include <cmath>

namespace Velmo::Graphics
{
void RGBToHSV(const Core::CColor& rgb, double& hue, double& saturation, double& value)
{
    const int r = rgb.red, g = rgb.green, b = rgb.blue;
    const int largest = std::max({r, g, b}), smallest = std::min({r, g, b});
    hue = saturation = value = 0;
    // Black leaves here with all three at 0, before the division by largest.
    if (largest == 0)
        return;
    value = largest;
    const double range = largest - smallest;
    saturation = range / largest;
    // Greys keep hue 0, as range is 0 and could not divide.
    if (largest == smallest)
        return;
    if (r == largest)
        hue = (g - b) / range;
    else if (g == largest)
        hue = (b - r) / range + 2;
    else
        hue = (r - g) / range + 4;
    // Reds leaning to blue come out negative: (255, 0, 128) gives -0.5, stored as about 5.5.
    if (hue < 0)
        hue += 6;
}

void CHSVGradient::SetStartColor(const Core::CColor& rgb)
{
    RGBToHSV(rgb, startHue, startSaturation, startValue);
}

void CHSVGradient::SetEndColor(const Core::CColor& rgb)
{
    RGBToHSV(rgb, endHue, endSaturation, endValue);
}

// Hue moves straight from start to end, so red (0) to blue (4) is pure green (2) at t = 0.5.
void CHSVGradient::GetColorAt(double t, double& red, double& green, double& blue) const
{
    const double h = startHue + (endHue - startHue) * t;
    const double s = startSaturation + (endSaturation - startSaturation) * t;
    const double v = (startValue + (endValue - startValue) * t) / 255.0;
    const double sextant = std::floor(h);
    const double f = h - sextant;
    const double p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
    // The double remainder keeps the case in 0..5 for a negative hue too: -1 selects 5.
    switch ((static_cast<int>(sextant) % 6 + 6) % 6)
    {
    case 0:
        red = v, green = u, blue = p;
        break;
    case 1:
        red = q, green = v, blue = p;
        break;
    case 2:
        red = p, green = v, blue = u;
        break;
    case 3:
        red = p, green = q, blue = v;
        break;
    case 4:
        red = u, green = p, blue = v;
        break;
    default:
        red = v, green = p, blue = q;
        break;
    }
}
} // namespace Velmo::Graphics
