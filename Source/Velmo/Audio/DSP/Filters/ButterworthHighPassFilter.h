/*
 * Ties the shared Butterworth base to a high-pass design: Design recomputes the inherited cascade
 * for w, and Clone returns a heap copy made by the defaulted copy constructor, state included.
 */
#pragma once

#include "Velmo/Audio/DSP/Filters/ButterworthFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// "Butterworth HP Filter".
class CButterworthHighPassFilter : public CButterworthFilter
{
public:
    explicit CButterworthHighPassFilter(const Create& create = Create());
    CButterworthHighPassFilter(const CButterworthHighPassFilter&) = default;

    IFilter* Clone() const override { return new CButterworthHighPassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

protected:
    void Design(double w) override { cascade.ComputeHighPass(w); }
};

} // namespace Velmo::Audio::DSP::Filters
