#pragma once

// Copies inputs to outputs with the sign of every sample inverted (silent full-length streams
// stay silent).

#include "Velmo/Audio/DSP/Filters/UtilityFilter.h"

namespace Velmo::Audio::DSP::Filters
{

class CPhaseFlipFilter : public CUtilityFilter
{
public:
    explicit CPhaseFlipFilter(int channelsCount = 1) : CUtilityFilter(MakeSymmetricProcessInfo(channelsCount)) {}
    CPhaseFlipFilter(const CPhaseFlipFilter& source) = default;

    IFilter* Clone() const override { return new CPhaseFlipFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;
};

} // namespace Velmo::Audio::DSP::Filters
