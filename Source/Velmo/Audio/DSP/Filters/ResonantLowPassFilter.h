/*
 * Adds the low-pass design, the product name and cloning to the shared resonant controls, while
 * parameter setup and conversion stay in the base classes.
 */
#pragma once

#include "Velmo/Audio/DSP/Filters/ResonantFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "LP Filter": a resonant second-order low-pass on every channel.
class CResonantLowPassFilter : public CResonantFilter
{
public:
    explicit CResonantLowPassFilter(const Create& create = Create());
    CResonantLowPassFilter(const CResonantLowPassFilter&) = default;

    // Returns a new heap object holding a memberwise copy.
    IFilter* Clone() const override { return new CResonantLowPassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void ComputeCoefficients() override;
};

} // namespace Velmo::Audio::DSP::Filters
