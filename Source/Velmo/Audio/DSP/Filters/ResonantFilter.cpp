/*
 * Converts the user's cutoff and boost into the angle and linear gain that the low-pass and
 * high-pass subclasses hand to their designs.
 */
#include "Velmo/Audio/DSP/Filters/ResonantFilter.h"

#include <cmath>

namespace Velmo::Audio::DSP::Filters
{

CResonantFilter::CResonantFilter(const Create& create, double defaultFrequency) : CBiquadFilter(create)
{
    multiplicativeControls = 2;
    inputParamInfos.Resize(2);
    inputParamInfos[0] = LogParam("Frequency", "Hz", "Cutoff Frequency", 20.0, 22000.0, defaultFrequency);
    inputParamInfos[1] = LinearParam("Reso Boost", "dB", "Gain at Cutoff Frequency", -3.0, 20.0, -3.0, "%+.1f");
}

void CResonantFilter::SetControlValues(int order, const Containers::IConstValueVector<double>& values)
{
    controls[order][0] = values.GetValue(0) * 2.0 * Pi * invSampleRate;
    // Decibels become amplitude: -3 dB gives about 0.708 and +20 dB gives 10.
    controls[order][1] = std::pow(10.0, values.GetValue(1) * 0.05);
}

} // namespace Velmo::Audio::DSP::Filters
