#pragma once

#include "Velmo/Audio/DSP/Filters/ShelfFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "Low Shelf Filter": the "Gain" value at 0 Hz, gain 1 toward half the sample rate.
class CLowShelfFilter : public CShelfFilter
{
public:
    explicit CLowShelfFilter(const Create& create = Create()) : CShelfFilter(create) {}
    CLowShelfFilter(const CLowShelfFilter&) = default;

    IFilter* Clone() const override { return new CLowShelfFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void ComputeCoefficients() override;
};

} // namespace Velmo::Audio::DSP::Filters
