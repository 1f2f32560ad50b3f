#pragma once

#include "Velmo/Audio/DSP/Filters/ShelfFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "High Shelf Filter": gain 1 at 0 Hz, the "Gain" value toward half the sample rate.
class CHighShelfFilter : public CShelfFilter
{
public:
    explicit CHighShelfFilter(const Create& create = Create()) : CShelfFilter(create) {}
    CHighShelfFilter(const CHighShelfFilter&) = default;

    IFilter* Clone() const override { return new CHighShelfFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void ComputeCoefficients() override;
};

} // namespace Velmo::Audio::DSP::Filters
