/*
 * Evaluates the steady-state response of one second-order section at a single frequency. PartsAt
 * splits numerator and denominator into cosine and sine sums, which the gain and phase functions
 * combine differently. Nothing is cached, so a changed field shows in the next Evaluate.
 */
#include "Velmo/Audio/DSP/Functions/BiquadFrequencyResponse.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/Functions/ResponseFields.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Audio::DSP::Functions
{

bool CBiquadFrequencyResponse::SetCoefficients(const Algorithm::BiquadCoefficients& coefficients)
{
    if (coefficients == GetCoefficients())
        return false;
    inputCoeff0 = coefficients.b0;
    inputCoeff1 = coefficients.b1;
    inputCoeff2 = coefficients.b2;
    outputCoeff1 = coefficients.a1;
    outputCoeff2 = coefficients.a2;
    return true;
}

bool CBiquadFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    const Detail::SNamedValue fields[] = {{"inputCoeff0", inputCoeff0},   {"inputCoeff1", inputCoeff1},
                                          {"inputCoeff2", inputCoeff2},   {"outputCoeff1", outputCoeff1},
                                          {"outputCoeff2", outputCoeff2}, {"invSampleRate", invSampleRate}};
    return Detail::WriteFields(stream, fields, 6);
}

bool CBiquadFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // The third values repeat the member initializers in the header; names and the count of 6 must
    // stay in step with Serialize.
    const Detail::SNamedDouble fields[] = {
        {"inputCoeff0", &inputCoeff0, 1.0},   {"inputCoeff1", &inputCoeff1, 0.0},
        {"inputCoeff2", &inputCoeff2, 0.0},   {"outputCoeff1", &outputCoeff1, 0.0},
        {"outputCoeff2", &outputCoeff2, 0.0}, {"invSampleRate", &invSampleRate, 0.0}};
    return Detail::ReadFields(stream, fields, 6, true);
}

CBiquadFrequencyResponse::SParts CBiquadFrequencyResponse::PartsAt(double w) const
{
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
    // Feedback terms are subtracted, so the numerator is nr - j*ns but the denominator dr + j*ds.
    // With inputCoeff0 = 0.1, outputCoeff1 = 0.9 and the rest 0, w = 0 gives nr = dr = 0.1, a gain
    // of 1.
    return {inputCoeff0 + inputCoeff1 * c1 + inputCoeff2 * c2, inputCoeff1 * s1 + inputCoeff2 * s2,
            1.0 - outputCoeff1 * c1 - outputCoeff2 * c2, outputCoeff1 * s1 + outputCoeff2 * s2};
}

double CBiquadGain::Evaluate(double frequency) const
{
    const SParts p = PartsAt(Detail::TwoPi * std::min(frequency * invSampleRate, 0.5));
    return std::sqrt(p.nr * p.nr + p.ns * p.ns) * (1.0 / std::sqrt(p.dr * p.dr + p.ds * p.ds));
}

double CBiquadPhaseShift::Evaluate(double frequency) const
{
    const double t = frequency * invSampleRate;
    if (t > 0.5)
        return 0.0;
    const SParts p = PartsAt(Detail::TwoPi * t);
    // ds is negated because it has the opposite sign convention to ns; both angles then belong to
    // the conjugates, so the difference is a lag.
    return Detail::PhaseTurns(p.nr, p.ns) - Detail::PhaseTurns(p.dr, -p.ds);
}

} // namespace Velmo::Audio::DSP::Functions

// Stands at global scope because an explicit instantiation needs a namespace that encloses its
// template.
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CBiquadGain, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CBiquadPhaseShift,
                                               Velmo::Math::IFunction>;
