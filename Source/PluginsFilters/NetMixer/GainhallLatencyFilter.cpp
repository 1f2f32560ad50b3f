#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"

#include <algorithm>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/EffectHelpers.h"

namespace PluginsFilters
{

using namespace Velmo::Audio::DSP;

CGainhallLatencyFilter::CGainhallLatencyFilter(int channelsPerBus, int busses)
    : processInfo(std::max(channelsPerBus, 0) * std::max(busses, 0), std::max(channelsPerBus, 0)),
      channelsPerBus(std::max(channelsPerBus, 1))
{
}

const IConstFilterProductInfo& CGainhallLatencyFilter::GetProductInfo() const
{
    static const CFilterProductInfo info =
        MakeEffectProductInfo("Multi-In Busses Summing Box with latency compensation");
    return info;
}

int CGainhallLatencyFilter::WantedSize(int delay)
{
    int size = 1024;
    while (size < delay + 1)
        size <<= 1;
    return size;
}

void CGainhallLatencyFilter::SetDelay(int samples)
{
    samples = std::clamp(samples, 0, MaxDelay);
    if (samples == delay)
        return;
    delay = samples;
    // The delayed bus keeps sounding through silent blocks until its line has played out.
    tailSize = delay;
    const size_t size = size_t(WantedSize(delay));
    bool resized = false;
    for (auto& line : lines)
        if (line.size() != size)
        {
            line.assign(size, 0.0f);
            resized = true;
        }
    if (resized)
        ClearDelayLines();
}

void CGainhallLatencyFilter::ClearDelayLines()
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    writePosition = 0;
}

void CGainhallLatencyFilter::InitCore()
{
    lines.assign(size_t(std::max(inputsCount - channelsPerBus, 0)), std::vector<float>(size_t(WantedSize(delay)), 0.0f));
    writePosition = 0;
}

void CGainhallLatencyFilter::ProcessBlock(const CFilterProcessContext& context)
{
    if (context.outputs)
    {
        const int n = context.samplesCount;
        const int inputs = context.inputs ? std::min(inputsCount, context.inputs->GetCount()) : 0;
        const int outputs = std::min(outputsCount, context.outputs->GetCount());
        // Channels at or beyond the first bus go through the lines; all fold into the first bus.
        float* out[64] = {};
        const float* in[64] = {};
        int inStride[64] = {};
        int outStride[64] = {};
        const int frameWidth = std::min(std::max(inputs, outputs), 64);
        for (int c = 0; c < frameWidth; ++c)
        {
            if (c < inputs)
                if (IAudioStream* stream = context.inputs->GetAt(c); stream && !stream->IsSilent())
                {
                    in[c] = stream->GetSamples();
                    inStride[c] = stream->GetStride();
                }
            if (c < outputs)
                if (IAudioStream* stream = context.outputs->GetAt(c))
                {
                    out[c] = stream->GetSamplesForWrite();
                    outStride[c] = stream->GetStride();
                }
        }
        const int lineCount = std::min(int(lines.size()), std::max(frameWidth - channelsPerBus, 0));
        const int mask = lines.empty() ? 0 : int(lines[0].size()) - 1;
        float frame[64];
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < frameWidth; ++c)
                frame[c] = in[c] ? in[c][i * inStride[c]] : 0.0f;
            if (lineCount > 0)
            {
                writePosition = (writePosition + 1) & mask;
                for (int k = 0; k < lineCount; ++k)
                {
                    std::vector<float>& line = lines[size_t(k)];
                    line[size_t(writePosition)] = frame[channelsPerBus + k];
                    frame[channelsPerBus + k] = line[size_t((writePosition - delay) & mask)];
                }
            }
            for (int c = channelsPerBus; c < inputs && c < frameWidth; ++c)
                frame[c % channelsPerBus] += frame[c];
            for (int c = 0; c < outputs && c < frameWidth; ++c)
                if (out[c])
                    out[c][i * outStride[c]] = frame[c];
        }
        for (int c = 0; c < outputs; ++c)
            if (IAudioStream* stream = context.outputs->GetAt(c))
                stream->SetSilent(false);
    }
    Filters::ApplyEndInputs(*this, context);
}

} // namespace PluginsFilters
