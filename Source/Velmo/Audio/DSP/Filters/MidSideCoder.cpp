/*
 * Runs one of two compile-time variants of a stateless 2 x 2 matrix through the frame processor.
 */
#include "Velmo/Audio/DSP/Filters/MidSideCoder.h"

#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
// No parameters: no ramps to follow.
template <bool Decode>
struct SCoder
{
    int LoadRamps(const RampOrders&) { return 0; }
    void AdvanceRamps(int) {}
    void UpdateControlRate() {}
    void ProcessFrame(float* frame) const
    {
        // Both inputs are copied first because the frame is overwritten in place. L = 1, R = 0.5
        // encodes to 0.75 and -0.25, which decodes to 1 and 0.5.
        const float a = frame[0], b = frame[1];
        frame[0] = Decode ? a - b : (b + a) * 0.5f;
        frame[1] = Decode ? a + b : (b - a) * 0.5f;
    }
};
} // namespace

const IProcessInfo& CMidSideCoder::GetProcessInfo() const
{
    static const CProcessInfo info(2, 2);
    return info;
}

void CMidSideCoder::ProcessBlock(const CFilterProcessContext& context)
{
    // The direction is chosen once per block, not per frame.
    if (decode)
    {
        SCoder<true> core;
        frameProcessor.Process(*this, context, core);
    }
    else
    {
        SCoder<false> core;
        frameProcessor.Process(*this, context, core);
    }
}

} // namespace Velmo::Audio::DSP::Filters
