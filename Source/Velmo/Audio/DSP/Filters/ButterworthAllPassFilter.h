/*
 * Makes an all-pass of the Butterworth cascade by supplying the design step, while parameters,
 * ramps, states and curves come from the base.
 */
#pragma once

#include "Velmo/Audio/DSP/Filters/ButterworthFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "Butterworth AP Filter".
class CButterworthAllPassFilter : public CButterworthFilter
{
public:
    explicit CButterworthAllPassFilter(const Create& create = Create());
    CButterworthAllPassFilter(const CButterworthAllPassFilter&) = default;

    IFilter* Clone() const override { return new CButterworthAllPassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    // Called after the base has set the order and clamped w.
    void Design(double w) override { cascade.ComputeAllPass(w); }
};

} // namespace Velmo::Audio::DSP::Filters
