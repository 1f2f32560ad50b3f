#pragma once

#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "Peak Filter": boosts or cuts a band around a centre with a peaking section on every
// channel. The amplitude (square root of the centre gain) ramps multiplicatively.
class CPeakFilter : public CBiquadFilter
{
public:
    explicit CPeakFilter(const Create& create = Create());
    CPeakFilter(const CPeakFilter&) = default;

    IFilter* Clone() const override { return new CPeakFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void SetControlValues(int order, const Containers::IConstValueVector<double>& values) override;
    void ComputeCoefficients() override;
};

} // namespace Velmo::Audio::DSP::Filters
