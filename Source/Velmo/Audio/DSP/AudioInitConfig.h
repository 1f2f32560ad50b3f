#pragma once

#include "Velmo/Audio/DSP/AudioInit.h"

namespace Velmo::Audio::DSP
{

class IProcessInfo;

// Adjusts the audio set-up requested for a processor to what that processor should run with
// (caps on the channel counts, automatic channel mapping). Filters that build sub-filters can
// be handed one; they do not own it.
class IAudioInitConfig
{
public:
    // The id under which metadata and preferences hand the object out.
    static constexpr char InterfaceName[] = "Audio::DSP::IAudioInitConfig";

    // The record to use for a processor described by `info`, given the requested one.
    virtual CAudioInitRecord AdjustInitConfig(const IProcessInfo& info, const CAudioInitRecord& requested) const = 0;
    virtual ~IAudioInitConfig() = default;
};

} // namespace Velmo::Audio::DSP
