#include "Velmo/Audio/DSP/Filters/MSEncoder.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
// No parameters: no ramps to follow.
struct SEncode
{
    int LoadRamps(const RampOrders&) { return 0; }
    void AdvanceRamps(int) {}
    void UpdateControlRate() {}

    void ProcessFrame(float* frame) const
    {
        const float a = frame[0], b = frame[1];
        frame[0] = (b + a) * 0.5f;
        frame[1] = (b - a) * 0.5f;
    }
};
} // namespace

const IProcessInfo& CMSEncoder::GetProcessInfo() const
{
    static const CProcessInfo info(2, 2);
    return info;
}

const IConstFilterProductInfo& CMSEncoder::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("M/S Encoder");
    return info;
}

void CMSEncoder::ProcessBlock(const CFilterProcessContext& context)
{
    SEncode core;
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
