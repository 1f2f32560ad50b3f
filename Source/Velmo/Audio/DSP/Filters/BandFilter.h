#pragma once

#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "BP Filter": a band-pass with unity gain at its centre on every channel, width in octaves.
class CBandFilter : public CBiquadFilter
{
public:
    explicit CBandFilter(const Create& create = Create());
    CBandFilter(const CBandFilter&) = default;

    IFilter* Clone() const override { return new CBandFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void SetControlValues(int order, const Containers::IConstValueVector<double>& values) override;
    void ComputeCoefficients() override;
};

} // namespace Velmo::Audio::DSP::Filters
