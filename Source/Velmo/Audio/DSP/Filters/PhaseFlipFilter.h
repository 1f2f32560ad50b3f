#pragma once

// Copies inputs to outputs with the sign of every sample inverted (silent full-length streams stay silent).

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CPhaseFlipFilter : public CBaseCoreDSPFilter
{
public:
    explicit CPhaseFlipFilter(int channelsCount = 1) : processInfo(MakeSymmetricProcessInfo(channelsCount)) {}
    CPhaseFlipFilter(const CPhaseFlipFilter& source) = default;
    CPhaseFlipFilter& operator=(const CPhaseFlipFilter&) = delete;
    ~CPhaseFlipFilter() override = default;

    IFilter* Clone() const override { return new CPhaseFlipFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
