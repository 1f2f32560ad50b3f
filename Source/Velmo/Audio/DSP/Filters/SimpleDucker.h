#pragma once

// Reduces levels above the threshold by a percentage: 100 % holds them at the threshold, 200 % makes the output fall as
// far as the input rises above it.

#include "Velmo/Audio/DSP/Filters/SimpleDynamics.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleDucker : public CSimpleDynamics
{
public:
    explicit CSimpleDucker(int channelsCount = 1);
    CSimpleDucker(const CSimpleDucker& source) = default;

    IFilter* Clone() const override { return new CSimpleDucker(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

} // namespace Velmo::Audio::DSP::Filters
