#include "Velmo/Audio/DSP/Filters/MSDecoder.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
// No parameters: no ramps to follow.
struct SDecode
{
    int LoadRamps(const RampOrders&) { return 0; }
    void AdvanceRamps(int) {}
    void UpdateControlRate() {}

    void ProcessFrame(float* frame) const
    {
        const float a = frame[0], b = frame[1];
        frame[0] = a - b;
        frame[1] = a + b;
    }
};
} // namespace

const IProcessInfo& CMSDecoder::GetProcessInfo() const
{
    static const CProcessInfo info(2, 2);
    return info;
}

const IConstFilterProductInfo& CMSDecoder::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("M/S Decoder");
    return info;
}

void CMSDecoder::ProcessBlock(const CFilterProcessContext& context)
{
    SDecode core;
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
