#include "Velmo/Audio/DSP/Resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Velmo::Audio::DSP
{

namespace
{

int ConverterType(int quality)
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

// Calls without output before the latency measurement gives up; far beyond the delay of any
// converter at any valid ratio.
constexpr int MaxLatencyCalls = 1 << 16;

} // namespace

CResampler::CResampler(int channelsCount, int quality) : quality(quality)
{
    const int count = std::max(channelsCount, 0);
    converters.SetSize(count);
    const int type = ConverterType(quality);
    for (int i = 0; i < count; ++i)
    {
        int error = 0;
        converters[i] = src_new(type, 1, &error);
    }
}

CResampler::~CResampler()
{
    for (int i = 0; i < converters.GetSize(); ++i)
        if (converters[i])
            src_delete(converters[i]);
}

double CResampler::GetLatency(double ratio)
{
    const int count = converters.GetSize();
    if (count == 0)
        return 0.0;
    if (!std::isfinite(ratio) || !src_is_valid_ratio(ratio))
        return -1.0;
    constexpr int InputSize = 256;
    constexpr int OutputSize = 1024;
    const float silence[InputSize] = {};
    float output[OutputSize];
    const double step = ratio >= 1.0 ? ratio : 1.0 / ratio;
    const int inputFrames = std::min(int(step + 0.5), InputSize);
    const int outputFrames = std::min(int(inputFrames * ratio + 0.5), OutputSize);

    double latency = 0.0;
    for (int i = 0; i < count; ++i)
    {
        latency = -1.0;
        if (!converters[i])
            continue;
        long used = 0;
        for (int call = 0; call < MaxLatencyCalls; ++call)
        {
            SRC_DATA data{};
            data.data_in = silence;
            data.data_out = output;
            data.input_frames = inputFrames;
            data.output_frames = outputFrames;
            data.src_ratio = ratio;
            if (src_process(converters[i], &data) != 0)
                break;
            used += data.input_frames_used;
            if (data.output_frames_gen > 0)
            {
                latency = double(used) * ratio - double(data.output_frames_gen);
                break;
            }
        }
    }
    return latency;
}

int CResampler::Process(const float* const* inputs, float* const* outputs, int inputFrames, int outputFrames,
                        double ratio)
{
    int used = 0;
    for (int i = 0; i < converters.GetSize(); ++i)
    {
        if (!converters[i])
            continue;
        SRC_DATA data{};
        data.data_in = inputs[i];
        data.data_out = outputs[i];
        data.input_frames = inputFrames;
        data.output_frames = outputFrames;
        data.src_ratio = ratio;
        if (src_process(converters[i], &data) == 0)
            used = int(data.input_frames_used);
    }
    return used;
}

int CResampler::Process(const Containers::IConstVector<IAudioStream>& inputs, Containers::IVector<IAudioStream>& outputs,
                        int inputFrames, double ratio)
{
    const double wanted = std::ceil(double(inputFrames) * ratio);
    const int outputFrames = wanted > 0.0 ? int(std::min(wanted, double(INT_MAX))) : 0;
    const int count = std::min({converters.GetSize(), inputs.GetCount(), outputs.GetCount()});
    int generated = 0;
    for (int i = 0; i < count; ++i)
    {
        const IAudioStream* input = inputs.GetAt(i);
        IAudioStream* output = outputs.GetAt(i);
        if (!converters[i] || !input || !output)
            continue;
        const float* in = const_cast<IAudioStream*>(input)->GetSamples();
        float* out = output->GetSamplesForWrite();
        if (!in || !out)
            continue;
        SRC_DATA data{};
        data.data_in = in;
        data.data_out = out;
        data.input_frames = std::clamp(inputFrames, 0, std::max(input->GetLength(), 0));
        data.output_frames = std::min(outputFrames, std::max(output->GetLength(), 0));
        data.src_ratio = ratio;
        if (src_process(converters[i], &data) == 0)
            generated = int(data.output_frames_gen);
    }
    return generated;
}

} // namespace Velmo::Audio::DSP
