#pragma once

#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"

namespace Velmo::Audio::DSP::Filters
{

// The shelving effects: "Frequency" (from 10 Hz) and "Gain"; w0 ramps additively, the
// square root of the shelf amplitude multiplicatively.
class CShelfFilter : public CBiquadFilter
{
public:
    explicit CShelfFilter(const Create& create);
    CShelfFilter(const CShelfFilter&) = default;

    // Slope constant of both shelves (1 / sqrt 2).
    static constexpr double Slope = 0.7071067811865476;

protected:
    void SetControlValues(int order, const Containers::IConstValueVector<double>& values) override;
};

} // namespace Velmo::Audio::DSP::Filters
