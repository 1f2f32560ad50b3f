/*
 * Maps a frequency in hertz and a bandwidth in octaves onto the first two controls of the shared
 * biquad code, then designs the band-pass coefficients from their current values.
 */
#include "Velmo/Audio/DSP/Filters/BandFilter.h"

#include "Velmo/Audio/DSP/Algorithm/BiquadDesigns.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

CBandFilter::CBandFilter(const Create& create) : CBiquadFilter(create)
{
    inputParamInfos.Resize(2);
    inputParamInfos[0] = LogParam("Frequency", "Hz", "", 20.0, 22000.0, 650.0);
    inputParamInfos[1] = LogParam("Bandwidth", "Oct", "", 0.01, 5.0, 1.0);
}

const IConstFilterProductInfo& CBandFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("BP Filter");
    return info;
}

void CBandFilter::SetControlValues(int order, const Containers::IConstValueVector<double>& values)
{
    // Both conversions are pure scalings, so they suit values (order 0) and ramp increments alike;
    // 1000 Hz at a 48000 Hz rate becomes about 0.131 radians per sample.
    controls[order][0] = values.GetValue(0) * 2.0 * Pi * invSampleRate;
    controls[order][1] = values.GetValue(1) * 0.5;
}

void CBandFilter::ComputeCoefficients()
{
    coefficients = Algorithm::DesignBandPass(SafeAngle(controls[0][0]), controls[0][1]);
}

} // namespace Velmo::Audio::DSP::Filters
