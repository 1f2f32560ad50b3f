/*
 * Turns the shelf's angle and gain controls into biquad coefficients, ready for the base class,
 * and names the effect.
 */
#include "Velmo/Audio/DSP/Filters/LowShelfFilter.h"

#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

const IConstFilterProductInfo& CLowShelfFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Low Shelf Filter");
    return info;
}

void CLowShelfFilter::ComputeCoefficients()
{
    // s is the fourth root of the gain at 0 Hz: s = 2 gives a = 4 and a gain of a * a = 16.
    const double w0 = SafeAngle(controls[0][0]), s = controls[0][1], a = s * s, cs = std::cos(w0);
    const double beta = std::sin(w0) * Slope * 2.0 * s;
    const double inv = 1.0 / ((a - 1.0) * cs + (a + 1.0) + beta);
    // Everything is divided by the leading feedback term; the last two entries are feedback terms
    // with their signs flipped.
    coefficients = {((a + 1.0) - (a - 1.0) * cs + beta) * a * inv, ((a - 1.0) - (a + 1.0) * cs) * (2.0 * a) * inv,
                    ((a + 1.0) - (a - 1.0) * cs - beta) * a * inv, -((a - 1.0) * (-2.0) - (a + 1.0) * cs * 2.0) * inv,
                    -((a - 1.0) * cs + (a + 1.0) - beta) * inv};
}

} // namespace Velmo::Audio::DSP::Filters
