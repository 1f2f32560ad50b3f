#pragma once

// Linear gain of a cascade of second-order sections with an optional first-order stage, as a
// function of the frequency in Hz. The owner sizes `biquads` and writes every coefficient
// directly. Copyable; not thread-safe against writes.

#include "Velmo/Audio/DSP/Functions/BiquadFrequencyResponse.h"
#include "Velmo/Audio/DSP/Functions/MonoQuadFrequencyResponse.h"
#include "Velmo/Core/DynamicVector.h"

namespace Velmo::Audio::DSP::Functions
{

class CFilterCascadeGainResponse : public virtual Math::IFunction
{
public:
    static constexpr char ClassId[] = "{72AD14F5-FAB4-49ca-ADF7-1D4E49DA19FF}";
    using Biquads = Core::TDynamicVector<CBiquadGain, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>;

    CFilterCascadeGainResponse() = default;
    CFilterCascadeGainResponse(const CFilterCascadeGainResponse&) = default;

    // 1 / sampleRate (0 for 0 or NaN), stored into the odd stage and every present section.
    double SetSampleRate(double sampleRate);

    double Evaluate(double frequency) const override;
    Math::IFunction* Clone() const override { return new CFilterCascadeGainResponse(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    Biquads biquads;
    bool useOddStage = false;
    CMonoQuadGain oddFilter;
};

} // namespace Velmo::Audio::DSP::Functions
