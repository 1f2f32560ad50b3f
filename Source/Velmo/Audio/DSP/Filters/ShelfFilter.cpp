/*
 * Converts shelf frequency and gain into the two controls used by the shelving filters, with 0 dB
 * as the neutral default.
 */
#include "Velmo/Audio/DSP/Filters/ShelfFilter.h"

#include <cmath>

namespace Velmo::Audio::DSP::Filters
{

CShelfFilter::CShelfFilter(const Create& create) : CBiquadFilter(create)
{
    multiplicativeControls = 2;
    inputParamInfos.Resize(2);
    inputParamInfos[0] = LogParam("Frequency", "Hz", "", 10.0, 22000.0, 500.0);
    inputParamInfos[1] = LinearParam("Gain", "dB", "", -40.0, 40.0, 0.0, "%+.1f");
}

void CShelfFilter::SetControlValues(int order, const Containers::IConstValueVector<double>& values)
{
    controls[order][0] = values.GetValue(0) * 6.283185307179586 * invSampleRate;
    // The exponent is dB / 80: 40 dB gives about 3.162, and 0 dB gives 1.
    controls[order][1] = std::pow(10.0, values.GetValue(1) * 0.25 * 0.05);
}

} // namespace Velmo::Audio::DSP::Filters
