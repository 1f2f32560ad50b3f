#pragma once

// A pass-through of fixed layout: inputs copied to outputs, a mono input spread to every
// output.

#include "Velmo/Audio/DSP/Filters/UtilityFilter.h"

namespace Velmo::Audio::DSP::Filters
{

class CIOBypassFilter : public CUtilityFilter
{
public:
    CIOBypassFilter(int inputsCount, int outputsCount) : CUtilityFilter(CProcessInfo(inputsCount, outputsCount)) {}
    CIOBypassFilter(const CIOBypassFilter& source) = default;

    IFilter* Clone() const override { return new CIOBypassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;
};

} // namespace Velmo::Audio::DSP::Filters
