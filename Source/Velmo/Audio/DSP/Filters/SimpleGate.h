#pragma once

// Reduces levels below the threshold: below it the level falls with slope "Ratio" in dB.

#include "Velmo/Audio/DSP/Filters/SimpleDynamics.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleGate : public CSimpleDynamics
{
public:
    explicit CSimpleGate(int channelsCount = 1);
    CSimpleGate(const CSimpleGate& source) = default;

    IFilter* Clone() const override { return new CSimpleGate(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

} // namespace Velmo::Audio::DSP::Filters
