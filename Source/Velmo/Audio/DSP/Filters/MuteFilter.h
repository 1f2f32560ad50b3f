#pragma once

// Silences its outputs whenever it runs; inputs are not read. Full-length outputs are only
// marked silent.

#include "Velmo/Audio/DSP/Filters/UtilityFilter.h"

namespace Velmo::Audio::DSP::Filters
{

class CMuteFilter : public CUtilityFilter
{
public:
    explicit CMuteFilter(int channelsCount = 1) : CUtilityFilter(MakeSymmetricProcessInfo(channelsCount)) {}
    CMuteFilter(const CMuteFilter& source) = default;

    IFilter* Clone() const override { return new CMuteFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // No tail, no state: silence only silences.
    bool IsIdleOnSilence() const override { return true; }

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;
};

} // namespace Velmo::Audio::DSP::Filters
