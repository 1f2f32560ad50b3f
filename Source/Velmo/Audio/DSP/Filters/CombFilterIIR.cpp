/*
 * Feeds each channel's delayed signal back into its own delay line, so a sound rings on with
 * decreasing level. The base class supplies the glide, the ramps and the lines, while
 * ApplyControls limits the feedback before the per-frame core uses it. The tail length follows
 * from that feedback and the longer of the current and target delays.
 */
#include "Velmo/Audio/DSP/Filters/CombFilterIIR.h"

#include <climits>

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

struct CCombFilterIIR::SFrame
{
    void ProcessFrame(double* frame) const
    {
        const int whole = filter.wholeDelay;
        const double fraction = filter.fraction, wet = filter.wet, dry = filter.dry, g = filter.feedback;
        for (Core::TCircularBuffer<double>& line : filter.lines)
        {
            double& x = frame[&line - filter.lines.data()];
            const int m = line.mask;
            // Both reads come before the write and count from the previous sample, so a delay of 0
            // returns the last stored value and one loop lasts delay + 1 samples.
            const int r = line.writeIndex - whole;
            const double d0 = line.samples[r & m];
            const double d1 = line.samples[(r - 1) & m];
            const double v = Algorithm::FlushTiny(((d1 - d0) * fraction + d0) * g);
            const int w = (line.writeIndex + 1) & m;
            line.writeIndex = w;
            // The line stores input plus feedback, which makes the comb recursive; the output
            // gains do not affect what circulates.
            line.samples[w] = v + x;
            x = Algorithm::FlushTiny(v * wet + x * dry);
        }
    }
    CCombFilterIIR& filter;
};

CCombFilterIIR::CCombFilterIIR(const Config& config) : CCombFilterBase(config, "Feedback")
{
    BindCurves(response);
}

CCombFilterIIR::CCombFilterIIR(const CCombFilterIIR& source)
    : IFilter(source), CCombFilterBase(source), feedback(source.feedback), response(source.response)
{
    BindCurves(response);
}

const IConstFilterProductInfo& CCombFilterIIR::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Comb Filter IIR");
    return info;
}

int CCombFilterIIR::GetTailSize() const
{
    const int delayTail = CCombFilterBase::GetTailSize();
    const double g = std::fabs(feedback);
    // Without feedback there is no ringing, and the logarithm of 0 below would be infinite.
    if (g == 0.0)
        return delayTail;
    // Each pass through the loop (delay + 1 samples) scales the ringing by g.
    const double passes = std::log(TailDecay) / std::log(g);
    // With g = 0.5 and a delay of 99, the level halves every 100 samples. Taking the larger delay
    // covers a glide in either direction.
    const double samples = std::ceil(passes * (std::max(currentDelay, targetDelay) + 1.0));
    // The comparison comes before the conversion, since converting a double beyond the int range
    // is undefined.
    return samples >= double(INT_MAX) ? INT_MAX : std::max(delayTail, int(samples));
}

void CCombFilterIIR::InitCore()
{
    CCombFilterBase::InitCore();
    dry = 1.0;
    wet = 1.0;
}

void CCombFilterIIR::ApplyControls()
{
    SetDelayFromFrequency();
    const double g = controls[0][1];
    // NaN is tested first because clamp would pass it through, and once in the line it would
    // circulate until a reset.
    feedback = std::isnan(g) ? 0.0 : std::clamp(g, -MaxFeedback, MaxFeedback);
}

void CCombFilterIIR::ProcessBlock(const CFilterProcessContext& context)
{
    SFrame frame{*this};
    Run(context, frame);
}

void CCombFilterIIR::UpdateOutputObjects()
{
    response.invSampleRate = invSampleRate;
    // The feedback belongs to this comparison because it shapes the curve even when the delay
    // stays the same.
    if (response.dry == dry && response.wet == wet && response.feedback == feedback && response.delay == targetDelay)
        return;
    response.dry = dry;
    response.wet = wet;
    response.feedback = feedback;
    response.delay = targetDelay;
    SetCurvesDirty();
}

} // namespace Velmo::Audio::DSP::Filters
