/*
 * Turns type, frequency and resonance into the coefficients and output gain of one biquad section.
 * SetControlValues scales the raw values into a row of controls, row 0 for the current values and
 * higher rows for ramp orders. ComputeCoefficients reads row 0 alone, so it has to run again after
 * that row changes.
 */
#include "Velmo/Audio/DSP/Filters/SimpleMultiModeFilter.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/Algorithm/BiquadDesigns.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters
{

CSimpleMultiModeFilter::CSimpleMultiModeFilter(const Create& create) : CBiquadFilter(create)
{
    inputParamInfos.Resize(3);
    inputParamInfos[0] = DataModel::Objects::CParamInfo(1, 0.0, 3.0, 0.0, "Type", "", "",
                                                        new DataModel::Objects::CEnumToText("LP;HP;BP;Notch", 0, false));
    inputParamInfos[1] = LogParam("Freq", "Hz", "", 20.0, 22000.0, 1000.0);
    inputParamInfos[2] = LinearParam("Resonance", "%", "", 0.0, 100.0, 50.0, "%.0f");
}

const IConstFilterProductInfo& CSimpleMultiModeFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Filter");
    return info;
}

void CSimpleMultiModeFilter::SetControlValues(int order, const Containers::IConstValueVector<double>& values)
{
    controls[order][0] = values.GetValue(0);
    // Hertz become radians per sample: 1000 Hz at 48000 gives about 0.131. The scaling has no
    // offset, so increments can use it too.
    controls[order][1] = values.GetValue(1) * 2.0 * Pi / sampleRate;
    controls[order][2] = values.GetValue(2) * 0.01;
}

void CSimpleMultiModeFilter::ComputeCoefficients()
{
    const double typeValue = controls[0][0];
    const double w0 = SafeAngle(controls[0][1]);
    const double r = std::clamp(controls[0][2], 0.0, 1.0);
    // Adding 0.5 before the cast rounds, so 1.5 selects mode 2. NaN passes through clamp, and
    // casting it would be undefined, hence the separate test.
    const int mode = std::isnan(typeValue) ? 0 : int(std::clamp(typeValue + 0.5, 0.0, 3.0));
    switch (mode)
    {
    case 0:
    case 1:
    {
        // From r = 0 to 1, qr runs from about 0.71 to 10 and the gain from about 1 down to 0.27.
        const double qr = std::pow(10.0, r * 1.1500000000000001 - 0.15000000000000002);
        outputGain = 1.0 / std::sqrt(qr * 1.4142135623730951);
        coefficients = mode == 0 ? Algorithm::DesignLowPass(w0, qr) : Algorithm::DesignHighPass(w0, qr);
        break;
    }
    case 2:
        outputGain = std::pow(10.0, r * 0.5);
        coefficients = Algorithm::DesignBandPass(w0, (4.0 - std::sqrt(r) * 3.92) * 0.5);
        break;
    default:
    {
        outputGain = 1.0;
        // The numerator c(1, -2cos, 1) puts the zeros on the unit circle at w0. As r goes from 0
        // to 1, a falls from 4 to 0.08, which narrows the notch.
        const double a = 4.0 - std::sqrt(r) * 3.92, alpha = std::sin(w0) * a, c = 1.0 / (alpha + 1.0);
        const double cs = std::cos(w0);
        coefficients = {c, -2.0 * cs * c, c, 2.0 * cs * c, -(1.0 - alpha) * c};
        break;
    }
    }
}

} // namespace Velmo::Audio::DSP::Filters
