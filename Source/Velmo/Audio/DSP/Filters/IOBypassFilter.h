#pragma once

// A pass-through of fixed layout: inputs copied to outputs, a mono input spread to every output.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CIOBypassFilter : public CBaseCoreDSPFilter
{
public:
    CIOBypassFilter(int inputsCount, int outputsCount) : processInfo(inputsCount, outputsCount) {}
    CIOBypassFilter(const CIOBypassFilter& source) = default;
    CIOBypassFilter& operator=(const CIOBypassFilter&) = delete;
    ~CIOBypassFilter() override = default;

    IFilter* Clone() const override { return new CIOBypassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
