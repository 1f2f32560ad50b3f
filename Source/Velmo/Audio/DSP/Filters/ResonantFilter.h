#pragma once

// The resonant low-pass and high-pass effects: "Frequency" and "Reso Boost" (the gain at the
// cutoff in dB); w0 ramps additively, q multiplicatively.

#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"

namespace Velmo::Audio::DSP::Filters
{

class CResonantFilter : public CBiquadFilter
{
public:
    CResonantFilter(const Create& create, double defaultFrequency);
    CResonantFilter(const CResonantFilter&) = default;

protected:
    void SetControlValues(int order, const Containers::IConstValueVector<double>& values) override;
};

} // namespace Velmo::Audio::DSP::Filters
