/*
 * Computes the linear gain of a feed-forward and a recursive comb filter in closed form from their
 * stored gains, delay and inverse sample rate. The two families share no fields, and each saves
 * and restores its own through name tables. Evaluate reads the fields afresh on each call.
 */
#include "Velmo/Audio/DSP/Functions/CombFilterFrequencyResponse.h"

#include <cmath>
#include <algorithm>
#include <complex>

#include "Velmo/Audio/DSP/Functions/ResponseFields.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Audio::DSP::Functions
{

bool CCombFilterFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    const Detail::SNamedValue fields[] = {
        {"dry", dry}, {"wet", wet}, {"delay", delay}, {"invSampleRate", invSampleRate}};
    return Detail::WriteFields(stream, fields, 4);
}

bool CCombFilterFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const Detail::SNamedDouble fields[] = {
        {"dry", &dry, 1.0}, {"wet", &wet, 0.0}, {"delay", &delay, 0.0}, {"invSampleRate", &invSampleRate, 0.0}};
    return Detail::ReadFields(stream, fields, 4, false);
}

double CCombFilterGain::Evaluate(double frequency) const
{
    // w is the phase turned over the whole delay, not per sample. With dry = wet = 1, delay = 4
    // and invSampleRate = 1/48000, 6000 Hz gives w = pi and 1 + 1 - 2 = 0, a notch; 12000 Hz gives
    // gain 2.
    const double w = frequency * invSampleRate * Detail::TwoPi * delay;
    // Rounding can leave a tiny negative value at a notch.
    return std::sqrt(std::max(0.0, std::cos(w) * (2.0 * dry * wet) + dry * dry + wet * wet));
}

bool CCombFilterIIRFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    const Detail::SNamedValue fields[] = {
        {"dry", dry}, {"wet", wet}, {"feedback", feedback}, {"delay", delay}, {"invSampleRate", invSampleRate}};
    return Detail::WriteFields(stream, fields, 5);
}

bool CCombFilterIIRFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const Detail::SNamedDouble fields[] = {{"dry", &dry, 1.0},
                                           {"wet", &wet, 0.0},
                                           {"feedback", &feedback, 0.0},
                                           {"delay", &delay, 0.0},
                                           {"invSampleRate", &invSampleRate, 0.0}};
    return Detail::ReadFields(stream, fields, 5, false);
}

double CCombFilterIIRGain::Evaluate(double frequency) const
{
    // feedback multiplies from outside because std::polar requires a non-negative magnitude, and
    // feedback may be negative.
    const std::complex<double> loop =
        feedback * std::polar(1.0, -frequency * invSampleRate * Detail::TwoPi * (delay + 1.0));
    // At 0 Hz with dry = 0, wet = 1 and feedback = 0.5, loop is 0.5 and the gain 0.5 / 0.5 = 1.
    // With feedback 0 the gain is |dry|, whatever wet holds.
    return std::abs((dry + (wet - dry) * loop) / (1.0 - loop));
}

} // namespace Velmo::Audio::DSP::Functions

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CCombFilterGain, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CCombFilterIIRGain,
                                               Velmo::Math::IFunction>;
