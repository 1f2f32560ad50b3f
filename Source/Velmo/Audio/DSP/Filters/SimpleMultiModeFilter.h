#pragma once

#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "Filter": one section in low-pass, high-pass, band-pass or notch mode ("Type"), with one
// "Resonance" control and an output gain that compensates the level change. All three
// control values ramp additively; a "Type" ramp switches mode where it crosses a half-integer.
// The response curves follow every coefficient change and include the output gain.
class CSimpleMultiModeFilter : public CBiquadFilter
{
public:
    explicit CSimpleMultiModeFilter(const Create& create = Create());
    CSimpleMultiModeFilter(const CSimpleMultiModeFilter&) = default;

    IFilter* Clone() const override { return new CSimpleMultiModeFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void SetControlValues(int order, const Containers::IConstValueVector<double>& values) override;
    void ComputeCoefficients() override;
};

} // namespace Velmo::Audio::DSP::Filters
