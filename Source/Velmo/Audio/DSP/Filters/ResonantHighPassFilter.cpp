/*
 * Builds high-pass coefficients from the base class's current angle and linear boost, with a
 * default cutoff of 500 Hz.
 */
#include "Velmo/Audio/DSP/Filters/ResonantHighPassFilter.h"

#include "Velmo/Audio/DSP/Algorithm/BiquadDesigns.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

CResonantHighPassFilter::CResonantHighPassFilter(const Create& create) : CResonantFilter(create, 500.0) {}

const IConstFilterProductInfo& CResonantHighPassFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("HP Filter");
    return info;
}

void CResonantHighPassFilter::ComputeCoefficients()
{
    // Order 0 holds the current values; the angle goes through SafeAngle before the design uses
    // it.
    coefficients = Algorithm::DesignHighPass(SafeAngle(controls[0][0]), controls[0][1]);
}

} // namespace Velmo::Audio::DSP::Filters
