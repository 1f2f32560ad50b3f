#pragma once

// Silences its outputs whenever it runs; inputs are not read. Full-length outputs are only marked silent.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CMuteFilter : public CBaseCoreDSPFilter
{
public:
    explicit CMuteFilter(int channelsCount = 1) : processInfo(MakeSymmetricProcessInfo(channelsCount)) {}
    CMuteFilter(const CMuteFilter& source) = default;
    CMuteFilter& operator=(const CMuteFilter&) = delete;
    ~CMuteFilter() override = default;

    IFilter* Clone() const override { return new CMuteFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
