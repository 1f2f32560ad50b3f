#pragma once

// The common part of the M/S encoder and decoder: a 2 x 2 single-precision frame processor
// that keeps the size it was built with. Encoding gives mid = (L + R) / 2 and
// side = (R - L) / 2; decoding gives L = mid - side and R = mid + side.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

namespace Velmo::Audio::DSP::Filters
{

class CMidSideCoder : public CBaseCoreDSPFilter
{
public:
    CMidSideCoder(const CMidSideCoder& source) = default;
    CMidSideCoder& operator=(const CMidSideCoder&) = delete;
    ~CMidSideCoder() override = default;

    // 2 x 2 without alternatives, shared by every instance.
    const IProcessInfo& GetProcessInfo() const override;

protected:
    explicit CMidSideCoder(bool decode) : frameProcessor(2, 2, 0), decode(decode) {}

    // Blocks with fewer than two input or output streams are skipped.
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    TFrameProcessor<float> frameProcessor;
    bool decode;
};

} // namespace Velmo::Audio::DSP::Filters
