/*
 * Evaluates H = (b0 + b1 z^-1) / (1 - a1 z^-1) on the unit circle at the angle w = 2 pi *
 * frequency * invSampleRate. One class returns the magnitude, the other the phase lag in turns,
 * and both take their four values from the shared base. With invSampleRate at its default of 0,
 * every finite frequency is evaluated as 0 Hz.
 */
#include "Velmo/Audio/DSP/Functions/MonoQuadFrequencyResponse.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/Functions/ResponseFields.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Audio::DSP::Functions
{

bool CMonoQuadFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    const Detail::SNamedValue fields[] = {{"inputCoeff0", inputCoeff0},
                                          {"inputCoeff1", inputCoeff1},
                                          {"outputCoeff1", outputCoeff1},
                                          {"invSampleRate", invSampleRate}};
    return Detail::WriteFields(stream, fields, 4);
}

bool CMonoQuadFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const Detail::SNamedDouble fields[] = {{"inputCoeff0", &inputCoeff0, 0.0},
                                           {"inputCoeff1", &inputCoeff1, 0.0},
                                           {"outputCoeff1", &outputCoeff1, 0.0},
                                           {"invSampleRate", &invSampleRate, 0.0}};
    return Detail::ReadFields(stream, fields, 4, true);
}

double CMonoQuadGain::Evaluate(double frequency) const
{
    // Frequencies above half the sample rate are held there: 30000 Hz at 48000 gives 0.625, cut to
    // 0.5.
    const double w = Detail::TwoPi * std::min(frequency * invSampleRate, 0.5);
    const double c1 = std::cos(w), s1 = std::sin(w);
    const double as = outputCoeff1 * s1, ac = 1.0 - outputCoeff1 * c1;
    const double bs = inputCoeff1 * s1, bc = inputCoeff0 + inputCoeff1 * c1;
    return (1.0 / std::sqrt(as * as + ac * ac)) * std::sqrt(bs * bs + bc * bc);
}

// Both angles are those of the complex conjugates, so numerator minus denominator is a lag. A pure
// delay (b0 = 0, b1 = 1, a1 = 0) at a quarter of the sample rate gives 0.25 - 0 = 0.25 turns. The
// difference isn't wrapped, so it can be negative.
double CMonoQuadPhaseShift::Evaluate(double frequency) const
{
    const double t = frequency * invSampleRate;
    if (t > 0.5)
        return 0.0;
    const double w = Detail::TwoPi * t;
    const double c1 = std::cos(w), s1 = std::sin(w);
    return Detail::PhaseTurns(inputCoeff0 + inputCoeff1 * c1, inputCoeff1 * s1) -
           Detail::PhaseTurns(1.0 - outputCoeff1 * c1, -outputCoeff1 * s1);
}

} // namespace Velmo::Audio::DSP::Functions

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CMonoQuadGain, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CMonoQuadPhaseShift,
                                               Velmo::Math::IFunction>;
