/*
 * Builds low-pass coefficients from the base class's current angle and linear boost, with a
 * default cutoff of 2000 Hz.
 */
#include "Velmo/Audio/DSP/Filters/ResonantLowPassFilter.h"

#include "Velmo/Audio/DSP/Algorithm/BiquadDesigns.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

CResonantLowPassFilter::CResonantLowPassFilter(const Create& create) : CResonantFilter(create, 2000.0) {}

const IConstFilterProductInfo& CResonantLowPassFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("LP Filter");
    return info;
}

void CResonantLowPassFilter::ComputeCoefficients()
{
    // Reads order 0, the current values, so the design follows the controls at each call.
    coefficients = Algorithm::DesignLowPass(SafeAngle(controls[0][0]), controls[0][1]);
}

} // namespace Velmo::Audio::DSP::Filters
