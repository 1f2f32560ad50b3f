/*
 * Fixes CMidSideCoder to its encoding branch by passing false, and adds cloning and product info;
 * it holds no state itself.
 */
#pragma once

// Stereo left/right to mid/side.

#include "Velmo/Audio/DSP/Filters/MidSideCoder.h"

namespace Velmo::Audio::DSP::Filters
{

class CMSEncoder : public CMidSideCoder
{
public:
    CMSEncoder() : CMidSideCoder(false) {}
    CMSEncoder(const CMSEncoder& source) = default;

    IFilter* Clone() const override { return new CMSEncoder(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

} // namespace Velmo::Audio::DSP::Filters
