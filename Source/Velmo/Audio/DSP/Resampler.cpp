/*
 * Feeds multichannel audio through one libsamplerate converter whose state carries over from call
 * to call. Both Process forms prepare channel pointers and frame limits and then share Convert,
 * which interleaves a chunk, calls the library, spreads the result over the output channels and
 * advances by the frames the library reports. GetLatency runs silence through the same converter
 * and scratch buffers, so it has to come before real audio. A converter that could not be created
 * stays null, and the public calls test for that before using it.
 */
#include "Velmo/Audio/DSP/Resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>

namespace Velmo::Audio::DSP
{

int ResamplerConverterType(int quality)
{
    switch (quality)
    {
    case 0:
        return SRC_SINC_FASTEST;
    case 2:
        return SRC_SINC_BEST_QUALITY;
    default:
        return SRC_SINC_MEDIUM_QUALITY;
    }
}

namespace
{
// Calls without output before the latency measurement gives up; far beyond the delay of any
// converter at any valid ratio.
constexpr int MaxLatencyCalls = 1 << 16;

} // namespace

// The buffers are sized from the clamped member, not from the parameter of the same name, so a
// negative count becomes 0. This relies on channelsCount being declared before the vectors in the
// class, because members are initialized in declaration order.
CResampler::CResampler(int channelsCount, int quality)
    : channelsCount(std::max(channelsCount, 0)), quality(quality),
      interleavedInput(size_t(this->channelsCount) * ChunkFrames),
      interleavedOutput(size_t(this->channelsCount) * ChunkFrames), inputPointers(size_t(this->channelsCount)),
      inputStrides(size_t(this->channelsCount)), outputPointers(size_t(this->channelsCount))
{
    if (this->channelsCount > 0)
    {
        int error = 0;
        converter = src_new(ResamplerConverterType(quality), this->channelsCount, &error);
    }
}

CResampler::~CResampler()
{
    if (converter)
        src_delete(converter);
}

double CResampler::GetLatency(double ratio)
{
    if (channelsCount == 0)
        return 0.0;
    // Finiteness is tested here because the int conversions below are undefined for NaN or
    // infinity.
    if (!converter || !std::isfinite(ratio) || !src_is_valid_ratio(ratio))
        return -1.0;
    constexpr int InputSize = 256;
    constexpr int OutputSize = 1024;
    static_assert(InputSize <= ChunkFrames && OutputSize <= ChunkFrames);
    std::fill(interleavedInput.begin(), interleavedInput.end(), 0.0f);
    // Small steps keep the count of consumed input close to the moment output first appears. Ratio
    // 2 feeds 2 frames with room for 4, and ratio 0.5 feeds 2 with room for 1, so each call has
    // room for at least one output frame.
    const double step = ratio >= 1.0 ? ratio : 1.0 / ratio;
    const int inputFrames = std::min(int(step + 0.5), InputSize);
    const int outputFrames = std::min(int(inputFrames * ratio + 0.5), OutputSize);

    long used = 0;
    for (int call = 0; call < MaxLatencyCalls; ++call)
    {
        SRC_DATA data{};
        data.data_in = interleavedInput.data();
        data.data_out = interleavedOutput.data();
        data.input_frames = inputFrames;
        data.output_frames = outputFrames;
        data.src_ratio = ratio;
        if (src_process(converter, &data) != 0)
            return -1.0;
        used += data.input_frames_used;
        // The delay is the output the consumed input should have given minus what came out: 100
        // frames used at ratio 0.5 with 1 frame generated gives 49.
        if (data.output_frames_gen > 0)
            return double(used) * ratio - double(data.output_frames_gen);
    }
    return -1.0;
}

bool CResampler::Convert(const float* const* inputs, const int* strides, float* const* outputs, int inputFrames,
                         int outputFrames, double ratio, int& used, int& generated)
{
    used = 0;
    generated = 0;
    const int channels = channelsCount;
    // Inputs interleaved as the library wants them need no copy.
    bool inPlace = channels > 0 && inputs[0] && strides;
    // Stereo passes when the second pointer is one float after the first and both strides are 2.
    // One null or separately stored channel sends the whole block through the scratch buffer.
    for (int c = 0; inPlace && c < channels; ++c)
        inPlace = inputs[c] == inputs[0] + c && strides[c] == channels;
    for (;;)
    {
        // This may be 0 once the input is used up, while the converter still has buffered frames
        // to give.
        const int inChunk = std::min(inputFrames - used, ChunkFrames);
        const int outChunk = std::min(outputFrames - generated, ChunkFrames);
        // The output is full. Input may remain, and `used` tells how far the converter got.
        if (outChunk <= 0)
            return true;
        const float* interleaved = interleavedInput.data();
        if (inPlace)
            interleaved = inputs[0] + std::ptrdiff_t(used) * channels;
        else
            for (int c = 0; c < channels; ++c)
            {
                const int stride = strides ? strides[c] : 1;
                const float* in = inputs[c] ? inputs[c] + std::ptrdiff_t(used) * stride : nullptr;
                float* to = interleavedInput.data() + c;
                // Zeros must be written because the scratch buffer still holds the previous chunk.
                if (!in)
                    for (int k = 0; k < inChunk; ++k)
                        to[k * channels] = 0.0f;
                else if (stride == 1)
                    for (int k = 0; k < inChunk; ++k)
                        to[k * channels] = in[k];
                else
                    for (int k = 0; k < inChunk; ++k)
                        to[k * channels] = in[std::ptrdiff_t(k) * stride];
            }
        // Zero initialization leaves end_of_input at 0, telling the library that more audio
        // follows, so it holds back the filter tail for the next block.
        SRC_DATA data{};
        data.data_in = interleaved;
        data.data_out = interleavedOutput.data();
        data.input_frames = inChunk;
        data.output_frames = outChunk;
        data.src_ratio = ratio;
        if (src_process(converter, &data) != 0)
            return false;
        const int gotFrames = int(data.output_frames_gen);
        const float* out = interleavedOutput.data();
        // Frame k of channel c lies at k * channels + c, so frame 3 of the second stereo channel
        // is at 7. A channel without a target is skipped only here; it still passes through the
        // converter.
        for (int c = 0; c < channels; ++c)
            if (float* target = outputs[c] ? outputs[c] + generated : nullptr)
                for (int k = 0; k < gotFrames; ++k)
                    target[k] = out[k * channels + c];
        // Only frames the library took are counted. At ratio 2 a full output chunk needs about 512
        // input frames, so the rest of the input chunk is offered again in the next pass.
        used += int(data.input_frames_used);
        generated += gotFrames;
        // Done when the input is used up and the converter stopped short of the chunk's
        // room (a full chunk may leave buffered frames to give), or when nothing moved.
        const bool moreBuffered = gotFrames == outChunk;
        if ((used >= inputFrames && !moreBuffered) || (data.input_frames_used == 0 && gotFrames == 0))
            return true;
    }
}

// The caller should continue from the returned frame count, as a full output can leave input
// unused.
int CResampler::Process(const float* const* inputs, float* const* outputs, int inputFrames, int outputFrames,
                        double ratio)
{
    if (!converter || !inputs || !outputs)
        return 0;
    int used = 0, generated = 0;
    if (!Convert(inputs, nullptr, outputs, std::max(inputFrames, 0), std::max(outputFrames, 0), ratio, used, generated))
        return 0;
    return used;
}

int CResampler::Process(const Containers::IConstVector<IAudioStream>& inputs, Containers::IVector<IAudioStream>& outputs,
                        int inputFrames, double ratio)
{
    if (!converter)
        return 0;
    // Rounding up leaves room for a partial last frame: 5 frames at ratio 1.5 allow 8. The limit
    // keeps the conversion to int in range.
    const double wanted = std::ceil(double(inputFrames) * ratio);
    int outputFrames = wanted > 0.0 ? int(std::min(wanted, double(INT_MAX))) : 0;
    int frames = std::max(inputFrames, 0);
    bool any = false;
    for (int i = 0; i < channelsCount; ++i)
    {
        const IAudioStream* input = i < inputs.GetCount() ? inputs.GetAt(i) : nullptr;
        IAudioStream* output = i < outputs.GetCount() ? outputs.GetAt(i) : nullptr;
        const float* in = input ? const_cast<IAudioStream*>(input)->GetSamples() : nullptr;
        float* out = in && output ? output->GetSamplesForWrite() : nullptr;
        // A channel converts only with both of its streams, as one stream pair.
        inputPointers[size_t(i)] = out ? in : nullptr;
        inputStrides[size_t(i)] = out ? input->GetStride() : 1;
        outputPointers[size_t(i)] = out;
        if (!out)
            continue;
        any = true;
        // One length serves all channels because they are converted together: streams of 512 and
        // 300 frames limit the block to 300.
        frames = std::min(frames, std::max(input->GetLength(), 0));
        outputFrames = std::min(outputFrames, std::max(output->GetLength(), 0));
    }
    // Without a complete stream pair the converter is not called and its state stays as it was.
    if (!any)
        return 0;
    int used = 0, generated = 0;
    if (!Convert(inputPointers.data(), inputStrides.data(), outputPointers.data(), frames, outputFrames, ratio, used,
                 generated))
        return 0;
    return generated;
}

} // namespace Velmo::Audio::DSP
