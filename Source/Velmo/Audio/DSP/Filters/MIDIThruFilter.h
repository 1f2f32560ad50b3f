#pragma once

// No audio: hands the block's MIDI input to its MIDI output in one call, unless bypassed. It
// handles its own bypass, so a bypass manager calls it directly and it withholds the events.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"

namespace Velmo::Audio::DSP::Filters
{

class CMIDIThruFilter : public CBaseCoreDSPFilter
{
public:
    CMIDIThruFilter() = default;
    CMIDIThruFilter(const CMIDIThruFilter& source) = default;
    CMIDIThruFilter& operator=(const CMIDIThruFilter&) = delete;
    ~CMIDIThruFilter() override = default;

    IFilter* Clone() const override { return new CMIDIThruFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // 0 inputs x 0 outputs, shared by every instance.
    const IProcessInfo& GetProcessInfo() const override;
    bool HandlesBypass() const override { return true; }

protected:
    void ProcessBlock(const CFilterProcessContext& context) override;
    bool PassesMIDIThrough() const override { return true; }
};

} // namespace Velmo::Audio::DSP::Filters
