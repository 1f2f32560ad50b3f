/*
 * Defines a peaking biquad: three parameters, their conversion to controls, and the coefficients
 * computed from set 0 of those controls.
 */
#include "Velmo/Audio/DSP/Filters/PeakFilter.h"

#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

CPeakFilter::CPeakFilter(const Create& create) : CBiquadFilter(create)
{
    // A bit mask: 4 is bit 2, the amplitude in controls[order][2].
    multiplicativeControls = 4;
    inputParamInfos.Resize(3);
    inputParamInfos[0] = LogParam("Frequency", "Hz", "", 20.0, 22000.0, 650.0);
    inputParamInfos[1] = LogParam("Bandwidth", "Oct", "", 0.01, 5.0, 1.0);
    inputParamInfos[2] = LinearParam("Gain", "dB", "", -40.0, 40.0, 0.0, "%+.1f");
}

const IConstFilterProductInfo& CPeakFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Peak Filter");
    return info;
}

void CPeakFilter::SetControlValues(int order, const Containers::IConstValueVector<double>& values)
{
    controls[order][0] = values.GetValue(0) * 6.283185307179586 * invSampleRate;
    controls[order][1] = values.GetValue(1) * 0.5;
    // Halving the dB value yields the square root of the centre gain: 40 dB gives 10, and 10 * 10
    // = 100 is 40 dB. An increment in dB becomes a ratio.
    controls[order][2] = std::pow(10.0, values.GetValue(2) * 0.5 * 0.05);
}

void CPeakFilter::ComputeCoefficients()
{
    const double w0 = SafeAngle(controls[0][0]), a = controls[0][2];
    const double alpha = std::sin(w0) * controls[0][1], c = 1.0 / (alpha / a + 1.0), cs = std::cos(w0);
    // At 0 dB a is 1, so feed-forward and feedback terms cancel and the signal passes unchanged.
    coefficients = {(alpha * a + 1.0) * c, -2.0 * cs * c, (1.0 - alpha * a) * c, 2.0 * cs * c, -(1.0 - alpha / a) * c};
}

} // namespace Velmo::Audio::DSP::Filters
