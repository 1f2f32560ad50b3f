#pragma once

#include "Velmo/Audio/DSP/Filters/CombFilterBase.h"
#include "Velmo/Audio/DSP/Functions/CombFilterFrequencyResponse.h"

namespace Velmo::Audio::DSP::Filters
{

// "Comb Filter": adds to every channel a copy of itself delayed by one period of "Freq" and
// scaled by "Mix" (%): y[n] = x[n] + g x[n - fs / f], with a linearly interpolated delay.
class CCombFilter : public CCombFilterBase
{
public:
    explicit CCombFilter(const Config& config = Config());
    CCombFilter(const CCombFilter& source);

    IFilter* Clone() const override { return new CCombFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // Shows the comb at its target delay; dirty flags only on a change.
    void UpdateOutputObjects() override;

protected:
    void ApplyControls() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SFrame;
    Functions::CCombFilterGain response;
};

} // namespace Velmo::Audio::DSP::Filters
