/*
 * Ties the shared Butterworth base to a low-pass design: Design recomputes the inherited cascade
 * for w, and Clone returns a heap copy made by the defaulted copy constructor, state included.
 */
#pragma once

#include "Velmo/Audio/DSP/Filters/ButterworthFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "Butterworth LP Filter".
class CButterworthLowPassFilter : public CButterworthFilter
{
public:
    explicit CButterworthLowPassFilter(const Create& create = Create());
    CButterworthLowPassFilter(const CButterworthLowPassFilter&) = default;

    IFilter* Clone() const override { return new CButterworthLowPassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void Design(double w) override { cascade.ComputeLowPass(w); }
};

} // namespace Velmo::Audio::DSP::Filters
