#pragma once

// Stereo left/right to mid/side: mid = (L + R) / 2, side = (R - L) / 2, in single precision.
// CMSDecoder undoes it.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

namespace Velmo::Audio::DSP::Filters
{

class CMSEncoder : public CBaseCoreDSPFilter
{
public:
    CMSEncoder() : frameProcessor(2, 2, 0) {}
    CMSEncoder(const CMSEncoder& source) = default;
    CMSEncoder& operator=(const CMSEncoder&) = delete;
    ~CMSEncoder() override = default;

    IFilter* Clone() const override { return new CMSEncoder(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // 2 x 2, shared by every instance.
    const IProcessInfo& GetProcessInfo() const override;

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    // Keeps the 2 x 2 size it was built with.
    TFrameProcessor<float> frameProcessor;
};

} // namespace Velmo::Audio::DSP::Filters
