#pragma once

// Streaming sample-rate conversion of running multichannel audio, block after block, with
// one multichannel libsamplerate converter keeping its filter state between blocks (so the
// blocks of one stream must come in order). The channels are interleaved into a scratch
// buffer of fixed size and converted in chunks of it: the library then interpolates the
// filter once per frame for all channels, and a block of any length allocates nothing. Input
// streams that already lie interleaved in one buffer, in channel order, go to the library
// where they are, in the same chunks. The ratio (output rate / input rate) is given
// with every call. Rebuild the resampler when the channel count, the quality or the rate
// pair changes.
//
// No lock: one thread at a time, typically created on a worker and then used only by the
// audio thread. Processing allocates nothing. Not copyable (it owns the converters).

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Containers/Vector.h"

#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace Velmo::Audio::DSP
{

// The sample-rate converter behind a quality setting: 0 fast, 2 best, every other value medium.
int ResamplerConverterType(int quality);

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

    // One block of every channel between caller arrays of channel pointers (a null input
    // channel is silence, a null output channel is dropped); the output arrays must hold
    // outputFrames. Returns the input frames used (0 when the conversion failed).
    int Process(const float* const* inputs, float* const* outputs, int inputFrames, int outputFrames, double ratio);

    // One block of every channel between streams (inputs of any stride), at most ceil(inputFrames x
    // ratio) output frames, never more than the shortest input stream holds nor than the
    // shortest output stream's length. Channels beyond the streams given, and missing or
    // empty streams, are fed silence and their output dropped. Returns the output frames
    // generated (0 when the conversion failed). Outputs are written through
    // GetSamplesForWrite.
    int Process(const Containers::IConstVector<IAudioStream>& inputs, Containers::IVector<IAudioStream>& outputs,
                int inputFrames, double ratio);

private:
    // Frames per chunk of the interleaved scratch buffers.
    static constexpr int ChunkFrames = 1024;

    // Converts up to inputFrames / outputFrames frames chunk by chunk, input channel c read
    // `strides[c]` floats apart (null: all 1); false when the library refused a call.
    bool Convert(const float* const* inputs, const int* strides, float* const* outputs, int inputFrames,
                 int outputFrames, double ratio, int& used, int& generated);

    SRC_STATE* converter = nullptr;
    int channelsCount;
    int quality;
    std::vector<float> interleavedInput;
    std::vector<float> interleavedOutput;
    // Channel pointers of the stream form, sized for the channel count.
    std::vector<const float*> inputPointers;
    std::vector<int> inputStrides;
    std::vector<float*> outputPointers;
};

} // namespace Velmo::Audio::DSP
