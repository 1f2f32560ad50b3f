#pragma once

// Frequency response of one first-order section y = b0 x + b1 x[n-1] + a1 y[n-1]: linear
// gain and phase lag in turns. A default object has every coefficient 0 (gain 0).
// Copyable; not thread-safe against writes.

#include "Velmo/Math/Function.h"

namespace Velmo::Audio::DSP::Functions
{

class CMonoQuadFrequencyResponse : public virtual Math::IFunction
{
public:
    CMonoQuadFrequencyResponse() = default;
    CMonoQuadFrequencyResponse(const CMonoQuadFrequencyResponse&) = default;
    CMonoQuadFrequencyResponse& operator=(const CMonoQuadFrequencyResponse&) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double inputCoeff0 = 0.0;
    double inputCoeff1 = 0.0;
    double outputCoeff1 = 0.0;
    double invSampleRate = 0.0;
};

class CMonoQuadGain : public CMonoQuadFrequencyResponse
{
public:
    static constexpr char ClassId[] = "{6B11EF2E-A2FC-461f-8775-5CAA554B2F35}";

    double Evaluate(double frequency) const override;
    Math::IFunction* Clone() const override { return new CMonoQuadGain(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

class CMonoQuadPhaseShift : public CMonoQuadFrequencyResponse
{
public:
    static constexpr char ClassId[] = "{48B0C70A-D795-4688-B588-A030C7283963}";

    double Evaluate(double frequency) const override;
    Math::IFunction* Clone() const override { return new CMonoQuadPhaseShift(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

} // namespace Velmo::Audio::DSP::Functions
