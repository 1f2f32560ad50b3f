#pragma once

// Mid/side back to left/right: left = mid - side, right = mid + side, in single precision.
// Undoes CMSEncoder.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

namespace Velmo::Audio::DSP::Filters
{

class CMSDecoder : public CBaseCoreDSPFilter
{
public:
    CMSDecoder() : frameProcessor(2, 2, 0) {}
    CMSDecoder(const CMSDecoder& source) = default;
    CMSDecoder& operator=(const CMSDecoder&) = delete;
    ~CMSDecoder() override = default;

    IFilter* Clone() const override { return new CMSDecoder(*this); }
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
