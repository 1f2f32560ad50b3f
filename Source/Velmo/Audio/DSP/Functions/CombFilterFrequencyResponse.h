#pragma once

// Linear gain of the comb filters as functions of the frequency in Hz: the feed-forward comb
// |dry + wet e^(-jwD)| and the recursive comb. They hold gains, the delay in samples and
// 1 / sample rate, never audio. Copyable; not thread-safe against writes.

#include "Velmo/Math/Function.h"

namespace Velmo::Audio::DSP::Functions
{

class CCombFilterFrequencyResponse : public virtual Math::IFunction
{
public:
    CCombFilterFrequencyResponse() = default;
    CCombFilterFrequencyResponse(const CCombFilterFrequencyResponse&) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double dry = 1.0;
    double wet = 0.0;
    double delay = 0.0;
    double invSampleRate = 0.0;
};

class CCombFilterGain : public CCombFilterFrequencyResponse
{
public:
    static constexpr char ClassId[] = "{79A2BB67-F753-4ab1-AB12-B4F6B41116AD}";

    // Not limited to half the sample rate.
    double Evaluate(double frequency) const override;
    Math::IFunction* Clone() const override { return new CCombFilterGain(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

class CCombFilterIIRFrequencyResponse : public virtual Math::IFunction
{
public:
    CCombFilterIIRFrequencyResponse() = default;
    CCombFilterIIRFrequencyResponse(const CCombFilterIIRFrequencyResponse&) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double dry = 1.0;
    double wet = 0.0;
    double feedback = 0.0;
    double delay = 0.0;
    double invSampleRate = 0.0;
};

class CCombFilterIIRGain : public CCombFilterIIRFrequencyResponse
{
public:
    static constexpr char ClassId[] = "{84679B10-8113-4A83-A01B-EB03E119620A}";

    // The recursive comb's loop runs one sample longer than `delay` (its line is read after
    // the newest sample), so with L = delay + 1 and z = e^(jw):
    //     H = (dry + (wet - dry) g z^-L) / (1 - g z^-L)
    double Evaluate(double frequency) const override;
    Math::IFunction* Clone() const override { return new CCombFilterIIRGain(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

} // namespace Velmo::Audio::DSP::Functions
