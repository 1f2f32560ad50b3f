#pragma once

// Reduces levels above the threshold: "Ratio" holds the inverse compression ratio (1 is 1:1, 0.25 is 4:1, 0 is
// infinity:1).

#include "Velmo/Audio/DSP/Filters/SimpleDynamics.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleCompressor : public CSimpleDynamics
{
public:
    explicit CSimpleCompressor(int channelsCount = 1);
    CSimpleCompressor(const CSimpleCompressor& source) = default;

    IFilter* Clone() const override { return new CSimpleCompressor(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

} // namespace Velmo::Audio::DSP::Filters
