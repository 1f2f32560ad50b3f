#pragma once

#include "Velmo/Audio/DSP/Filters/CombFilterBase.h"
#include "Velmo/Audio/DSP/Functions/CombFilterFrequencyResponse.h"

namespace Velmo::Audio::DSP::Filters
{

// "Comb Filter IIR": every channel feeds its output back, delayed by one period of "Freq" plus
// one sample and scaled by "Feedback" (%), giving resonances at the multiples of "Freq".
// The feedback is kept just below +-1 so the recursion stays bounded, and the tail covers
// the decay of the recursion.
class CCombFilterIIR : public CCombFilterBase
{
public:
    // Largest feedback magnitude used.
    static constexpr double MaxFeedback = 0.999;
    // The tail lasts until the recursion has decayed by this factor (-90 dB).
    static constexpr double TailDecay = 3.1622776601683795e-5;

    explicit CCombFilterIIR(const Config& config = Config());
    CCombFilterIIR(const CCombFilterIIR& source);

    IFilter* Clone() const override { return new CCombFilterIIR(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    int GetTailSize() const override;
    void UpdateOutputObjects() override;

    double GetFeedback() const { return feedback; }

protected:
    void InitCore() override;
    void ApplyControls() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SFrame;
    double feedback = 0.0;
    Functions::CCombFilterIIRGain response;
};

} // namespace Velmo::Audio::DSP::Filters
