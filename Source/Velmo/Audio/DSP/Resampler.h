#pragma once

// Streaming sample-rate conversion of running multichannel audio, block after block, with
// one libsamplerate converter per channel keeping its filter state between blocks (so the
// blocks of one stream must come in order). The ratio (output rate / input rate) is given
// with every call. Rebuild the resampler when the channel count, the quality or the rate
// pair changes.
//
// No lock: one thread at a time, typically created on a worker and then used only by the
// audio thread. Processing allocates nothing. Not copyable (it owns the converters).

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/Array.h"

typedef struct SRC_STATE_tag SRC_STATE;

namespace Velmo::Audio::DSP
{

class CResampler
{
public:
    // quality: 0 fast, 2 best, 1 and every other value medium (stored as given).
    CResampler(int channelsCount, int quality);
    CResampler(const CResampler&) = delete;
    CResampler& operator=(const CResampler&) = delete;
    ~CResampler();

    int GetQuality() const { return quality; }

    // The converters' delay for `ratio`, in output samples: silence is fed until the first
    // output frame appears. It changes the converters' state, so call it right after
    // construction, before any audio. -1.0 when a converter call fails, 0.0 without channels.
    double GetLatency(double ratio);

    // One block per channel between caller arrays of channel pointers; the output arrays
    // must hold outputFrames. Returns the input frames used (of the last channel whose call
    // succeeded; 0 when none did).
    int Process(const float* const* inputs, float* const* outputs, int inputFrames, int outputFrames, double ratio);

    // One block per channel between contiguous streams, at most ceil(inputFrames x ratio)
    // output frames, never more than an input stream holds nor than an output stream's
    // length. Returns the output frames generated (of the last channel whose call
    // succeeded; 0 when none did). Outputs are written through GetSamplesForWrite.
    int Process(const Containers::IConstVector<IAudioStream>& inputs, Containers::IVector<IAudioStream>& outputs,
                int inputFrames, double ratio);

private:
    Core::Array<SRC_STATE*> converters;
    int quality;
};

} // namespace Velmo::Audio::DSP
