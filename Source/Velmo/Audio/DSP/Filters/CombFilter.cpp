/*
 * Mixes each channel with a delayed copy of itself, using the delay lines and glide of the base
 * class. Run calls the per-frame core after each glide step, and ApplyControls turns the control
 * values into target delay and wet gain. UpdateOutputObjects passes the same values to the
 * response curve.
 */
#include "Velmo/Audio/DSP/Filters/CombFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

struct CCombFilter::SFrame
{
    void ProcessFrame(double* frame) const
    {
        const int whole = filter.wholeDelay;
        const double fraction = filter.fraction, wet = filter.wet, dry = filter.dry;
        for (Core::TCircularBuffer<double>& line : filter.lines)
        {
            double& x = frame[&line - filter.lines.data()];
            const int m = line.mask;
            // The sample is stored before the reads, so a delay of 0 returns the current input.
            const int w = (line.writeIndex + 1) & m;
            line.writeIndex = w;
            line.samples[w] = x;
            const double d0 = line.samples[(w - whole) & m];
            const double d1 = line.samples[(w - whole - 1) & m];
            // A delay of 2.25 gives whole 2 and fraction 0.25, hence 0.75 x[n-2] + 0.25 x[n-3].
            x = ((d1 - d0) * fraction + d0) * wet + dry * x;
        }
    }
    CCombFilter& filter;
};

CCombFilter::CCombFilter(const Config& config) : CCombFilterBase(config, "Mix")
{
    BindCurves(response);
}

CCombFilter::CCombFilter(const CCombFilter& source) : IFilter(source), CCombFilterBase(source), response(source.response)
{
    // The base copy leaves the curves unbound; they must refer to this object's response, not the
    // source's.
    BindCurves(response);
}

const IConstFilterProductInfo& CCombFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Comb Filter");
    return info;
}

void CCombFilter::ApplyControls()
{
    SetDelayFromFrequency();
    wet = controls[0][1];
    dry = 1.0;
}

void CCombFilter::ProcessBlock(const CFilterProcessContext& context)
{
    SFrame frame{*this};
    Run(context, frame);
}

void CCombFilter::UpdateOutputObjects()
{
    response.invSampleRate = invSampleRate;
    if (response.dry == dry && response.wet == wet && response.delay == targetDelay)
        return;
    response.dry = dry;
    response.wet = wet;
    response.delay = targetDelay;
    SetCurvesDirty();
}

} // namespace Velmo::Audio::DSP::Filters
