#pragma once

#include <memory>

#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/DSP/AudioData.h"

namespace Velmo::Audio
{

// A new block holding `source` converted to `newRate` (libsamplerate), or null: when the
// source's rate or `newRate` is 0, the source has no channels, the ratio is outside what the
// converter accepts, the result would exceed GetMaxAudioDataBytes, or a conversion fails.
// quality: 0 fastest, 2 best, anything else medium. The source is not modified.
std::unique_ptr<CAudioData> ResampleAudioData(const DSP::IAudioData& source, double newRate, int quality);

} // namespace Velmo::Audio
