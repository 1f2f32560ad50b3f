/*
 * Fixes CMidSideCoder to its decoding branch through the constructor flag and adds cloning and
 * product info; block processing is inherited unchanged.
 */
#pragma once

// Mid/side back to left/right; undoes CMSEncoder.

#include "Velmo/Audio/DSP/Filters/MidSideCoder.h"

namespace Velmo::Audio::DSP::Filters
{

class CMSDecoder : public CMidSideCoder
{
public:
    CMSDecoder() : CMidSideCoder(true) {}
    CMSDecoder(const CMSDecoder& source) = default;

    IFilter* Clone() const override { return new CMSDecoder(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

} // namespace Velmo::Audio::DSP::Filters
