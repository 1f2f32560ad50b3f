/*
 * Adds the high-pass design, the product name and cloning to the shared resonant controls, while
 * the base classes keep parameter setup and conversion.
 */
#pragma once

#include "Velmo/Audio/DSP/Filters/ResonantFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "HP Filter": a resonant second-order high-pass on every channel.
class CResonantHighPassFilter : public CResonantFilter
{
public:
    explicit CResonantHighPassFilter(const Create& create = Create());
    CResonantHighPassFilter(const CResonantHighPassFilter&) = default;

    // Returns a new heap object made by the defaulted copy constructor.
    IFilter* Clone() const override { return new CResonantHighPassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void ComputeCoefficients() override;
};

} // namespace Velmo::Audio::DSP::Filters
