#include "Velmo/Audio/DSP/FilterBypassManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP
{

namespace
{
class CNoMIDIEvents : public Containers::IConstVector<MIDI::IConstMIDIEvent>
{
public:
    int GetCount() const override { return 0; }
    const MIDI::IConstMIDIEvent* GetAt(int index) const override { return nullptr; }
};

const CNoMIDIEvents noMIDIEvents;

// Samples a stream can give for a block of n (a stride-0 stream repeats its value).
int Readable(IAudioStream* stream, int n, const float*& samples)
{
    samples = stream ? stream->GetSamples() : nullptr;
    if (!samples)
        return 0;
    return stream->GetStride() == 0 ? n : std::min(n, stream->GetLength());
}

// Fades of blocks up to this length compute the gain of each sample once (a serial chain of
// additions), in a table on the stack shared by every channel and by the filter's input and
// output, so that the per-channel loops vectorize. Longer blocks take the per-sample loops.
constexpr int FadeBlock = 1024;

// The fade's gain before each of m samples, from g moving by `step` within [0, 1]; g
// becomes the gain after them.
void FillRamp(float* ramp, int m, float& g, float step)
{
    float p = g;
    if (p >= 0.0f && p <= 1.0f && step != 0.0f)
    {
        // From within [0, 1], only the bound the gain moves towards can clamp, and once it
        // does the gain stays there: so the clamped chain is the plain running sum clamped
        // afterwards, and the serial part is one addition per sample.
        if (step > 0.0f)
            for (int k = 0; k < m; ++k, p += step)
                ramp[k] = std::min(p, 1.0f);
        else
            for (int k = 0; k < m; ++k, p += step)
                ramp[k] = std::max(p, 0.0f);
        g = step > 0.0f ? std::min(p, 1.0f) : std::max(p, 0.0f);
        return;
    }
    for (int k = 0; k < m; ++k)
    {
        ramp[k] = p;
        p = std::max(std::min(p + step, 1.0f), 0.0f);
    }
    g = p;
}

// The samples of a stream as one contiguous block of at least n, or null.
float* ContiguousBlock(IAudioStream* stream, int n)
{
    if (!stream)
        return nullptr;
    const IAudioStream::SLayout layout = stream->GetLayout();
    if (layout.stride != 1 || layout.length < n || !layout.samples)
        return nullptr;
    return stream->GetSamplesForWrite();
}

const float* ContiguousSource(IAudioStream* stream, int n)
{
    if (!stream)
        return nullptr;
    const IAudioStream::SLayout layout = stream->GetLayout();
    return layout.stride == 1 && layout.length >= n ? layout.samples : nullptr;
}

// out = g * wet + (1 - g * g) * dry, with the gains of `ramp`, on each of `channels`. One
// call for all channels: the call and its set-up are paid once per block.
VELMO_KERNEL void MixFaded(const float* const* dry, const float* const* wet, float* const* out, int channels,
                           const float* ramp, int m)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* d = dry[c];
        const float* w = wet[c];
        float* o = out[c];
        for (int k = 0; k < m; ++k)
        {
            const float g = ramp[k];
            o[k] = FlushToZero(g * w[k] + (1.0f - g * g) * d[k]);
        }
    }
}

// wet = input x g on each of `channels`, the fade-in from silence of the general cross-fade.
VELMO_KERNEL void ScaleFaded(const float* const* input, float* const* wet, int channels, const float* ramp, int m)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* in = input[c];
        float* w = wet[c];
        for (int k = 0; k < m; ++k)
            w[k] = FlushToZero(in[k] * ramp[k] + 0.0f);
    }
}

// CrossFade with the block's gains in `ramp` when every channel is contiguous and holds the
// whole block; false, touching nothing, otherwise.
bool CrossFadeContiguous(AudioStreamVector& dry, AudioStreamVector& wet, AudioStreamVector& outputs, int n,
                         int channels, const float* ramp)
{
    constexpr int MaxChannels = 8;
    if (channels < 1 || channels > MaxChannels || dry.GetCount() < channels || wet.GetCount() < channels)
        return false;
    const float* drySamples[MaxChannels];
    const float* wetSamples[MaxChannels];
    float* outSamples[MaxChannels];
    for (int c = 0; c < channels; ++c)
    {
        drySamples[c] = ContiguousSource(dry.GetAt(c), n);
        wetSamples[c] = ContiguousSource(wet.GetAt(c), n);
        outSamples[c] = ContiguousBlock(outputs.GetAt(c), n);
        if (!drySamples[c] || !wetSamples[c] || !outSamples[c])
            return false;
    }
    MixFaded(drySamples, wetSamples, outSamples, channels, ramp, n);
    return true;
}

// The most channels the contiguous fade paths take.
constexpr int MaxFadeChannels = 8;

// The fading filter's input, wet = input x g, when every wet buffer has a contiguous input
// holding the whole block: returns how many, with their samples in `in`. 0, touching nothing,
// otherwise.
int FadeInputs(AudioStreamVector* inputs, CAudioBuffersView& wet, int n, const float* ramp,
               const float* (&in)[MaxFadeChannels])
{
    const int channels = wet.GetCount();
    if (!inputs || channels < 1 || channels > MaxFadeChannels || inputs->GetCount() < channels)
        return 0;
    for (int c = 0; c < channels; ++c)
        if (!(in[c] = ContiguousSource(inputs->GetAt(c), n)))
            return 0;
    float* out[MaxFadeChannels];
    for (int c = 0; c < channels; ++c)
        out[c] = (*wet.buffers)[c].GetSamplesForWrite();
    ScaleFaded(in, out, channels, ramp, n);
    return channels;
}

// CrossFadeContiguous over the manager's wet buffers, read without going through the stream
// interface. `known` holds the samples of the first knownCount dry channels when the dry
// side is the block's input that FadeInputs already took (else null).
bool MixWetBuffers(AudioStreamVector& dry, const float* const* known, int knownCount, CAudioBuffersView& wet,
                   AudioStreamVector& outputs, int n, const float* ramp)
{
    const int channels = outputs.GetCount();
    // Known dry channels came from a vector holding at least knownCount.
    if (channels < 1 || channels > MaxFadeChannels || wet.GetCount() < channels ||
        ((!known || knownCount < channels) && dry.GetCount() < channels))
        return false;
    const float* drySamples[MaxFadeChannels];
    const float* wetSamples[MaxFadeChannels];
    float* outSamples[MaxFadeChannels];
    for (int c = 0; c < channels; ++c)
    {
        drySamples[c] = known && c < knownCount ? known[c] : ContiguousSource(dry.GetAt(c), n);
        CDynamicAudioStream& buffer = (*wet.buffers)[c];
        wetSamples[c] = buffer.GetLength() >= n ? buffer.GetSamples() : nullptr;
        outSamples[c] = ContiguousBlock(outputs.GetAt(c), n);
        if (!drySamples[c] || !wetSamples[c] || !outSamples[c])
            return false;
    }
    MixFaded(drySamples, wetSamples, outSamples, channels, ramp, n);
    return true;
}
} // namespace

bool CrossFade(AudioStreamVector& dry, AudioStreamVector& wet, AudioStreamVector& outputs, int samplesCount,
               float& gain, float step, int channelLimit)
{
    int channels = outputs.GetCount();
    if (channelLimit >= 0)
        channels = std::min(channels, channelLimit);
    const int n = std::max(samplesCount, 0);
    if (n > 0 && n <= FadeBlock)
    {
        float ramp[FadeBlock];
        float end = gain;
        FillRamp(ramp, n, end, step);
        if (CrossFadeContiguous(dry, wet, outputs, n, channels, ramp))
        {
            gain = end;
            return gain > 0.0f && gain < 1.0f;
        }
    }
    float reached = gain;
    for (int c = 0; c < channels; ++c)
    {
        IAudioStream* out = outputs.GetAt(c);
        if (!out)
            continue;
        const float* drySamples = nullptr;
        const float* wetSamples = nullptr;
        const int dryCount = c < dry.GetCount() ? Readable(dry.GetAt(c), n, drySamples) : 0;
        const int wetCount = c < wet.GetCount() ? Readable(wet.GetAt(c), n, wetSamples) : 0;
        const ptrdiff_t dryStride = c < dry.GetCount() && drySamples ? dry.GetAt(c)->GetStride() : 0;
        const ptrdiff_t wetStride = c < wet.GetCount() && wetSamples ? wet.GetAt(c)->GetStride() : 0;
        const int writable = out->GetStride() == 0 ? std::min(n, 1) : std::min(n, out->GetLength());
        float* target = writable > 0 ? out->GetSamplesForWrite() : nullptr;
        const ptrdiff_t outStride = out->GetStride();
        float g = gain;
        int k = 0;
        // Contiguous streams over the samples all three hold: a loop without per-sample
        // checks; the general loop below finishes what is left.
        if (target && dryStride == 1 && wetStride == 1 && outStride == 1)
            for (const int both = std::min({writable, dryCount, wetCount}); k < both; ++k)
            {
                const float d = drySamples[k];
                const float w = wetSamples[k];
                target[k] = FlushToZero(g * w + (1.0f - g * g) * d);
                g = std::max(std::min(g + step, 1.0f), 0.0f);
            }
        for (; k < n; ++k)
        {
            if (target && k < writable)
            {
                // Read both sources before writing: an output may be its own dry source.
                const float d = k < dryCount ? drySamples[k * dryStride] : 0.0f;
                const float w = k < wetCount ? wetSamples[k * wetStride] : 0.0f;
                target[k * outStride] = FlushToZero(g * w + (1.0f - g * g) * d);
            }
            g = std::max(std::min(g + step, 1.0f), 0.0f);
        }
        reached = g;
    }
    gain = reached;
    return gain > 0.0f && gain < 1.0f;
}

void CAudioBuffersView::Show(int streams, int length)
{
    count = buffers ? std::clamp(streams, 0, buffers->GetCount()) : 0;
    const int size = std::max(length, 0);
    for (int i = 0; i < count; ++i)
        if ((*buffers)[i].GetLength() != size)
            (*buffers)[i].SetSize(size);
}

CAudioStreamsMapper::CAudioStreamsMapper(const CAudioStreamsMapper& source)
{
    Reserve(source.capacity);
}

void CAudioStreamsMapper::Reserve(int room)
{
    capacity = std::max(room, 0);
    entries.reset(capacity > 0 ? new IAudioStream*[capacity]() : nullptr);
    count = 0;
}

void CAudioStreamsMapper::Map(AudioStreamVector& source, int entriesCount, bool allFirst)
{
    count = std::clamp(entriesCount, 0, capacity);
    if (source.GetCount() < 1)
        count = 0;
    for (int i = 0; i < count; ++i)
        entries[i] = source.GetAt(allFirst ? 0 : i);
}

CFilterBypassManagerBase::CFilterBypassManagerBase(AudioBuffers& wetBuffers)
    : wetStreams(&wetBuffers), wetView(&wetBuffers), delayView(&delayBuffers)
{
}

CFilterBypassManagerBase::CFilterBypassManagerBase(const CFilterBypassManagerBase& source, AudioBuffers& wetBuffers)
    : hasProcessedAudio(source.hasProcessedAudio), silenceProbe(source.silenceProbe), wetStreams(&wetBuffers), sampleRate(source.sampleRate),
      steady(source.steady), gain(source.gain), step(source.step), fadeTime(source.fadeTime), active(source.active),
      filter(source.filter), filterHandlesBypass(source.filterHandlesBypass), silentInputs(source.silentInputs), delayBuffers(source.delayBuffers),
      dryMapper(source.dryMapper), latency(source.latency), keepTail(source.keepTail),
      silentWhenBypassed(source.silentWhenBypassed), lastResult(source.lastResult),
      fadeInGains(source.fadeInGains), fadeOutGains(source.fadeOutGains), tableStep(source.tableStep),
      maxBlock(source.maxBlock), fadeIndex(source.fadeIndex), wetView(&wetBuffers),
      delayView(&delayBuffers)
{
}

int CFilterBypassManagerBase::FilterInputsCount() const
{
    return filter ? filter->GetCurrentIOConfiguration().GetInputs().GetCount() : 0;
}

int CFilterBypassManagerBase::FilterOutputsCount() const
{
    return filter ? filter->GetCurrentIOConfiguration().GetOutputs().GetCount() : 0;
}

void CFilterBypassManagerBase::Init(IFilter* newFilter, double newSampleRate, int maxBlockSize)
{
    NoteChange();
    filter = newFilter;
    filterHandlesBypass = filter && filter->HandlesBypass();
    latencyFollowsCount = filter && LatencyChanges::IsAnnounced(filter);
    // Read again at the next block.
    filterLatencyAt = LatencyChanges::Count() - 1;
    busesIO = nullptr;
    silenceProbe = dynamic_cast<CBaseCoreDSPFilter*>(newFilter);
    restingInPlace = false;
    if (filter)
        filter->SetBypass(!active);
    sampleRate = newSampleRate;
    latency = filter ? std::max(filter->GetLatency(), 0) : 0;
    maxBlock = maxBlockSize;

    const int nIn = FilterInputsCount();
    const int nOut = FilterOutputsCount();
    wetStreams->Resize(std::max(nIn, nOut));
    delayBuffers.Resize(nIn);
    dryMapper.Reserve(std::max(nIn, nOut));

    if (maxBlockSize < 1)
    {
        for (int i = 0; i < nIn; ++i)
            delayBuffers[i].SetSize(latency);
    }
    else
    {
        for (int i = 0; i < wetStreams->GetCount(); ++i)
            (*wetStreams)[i].SetSize(maxBlockSize);
        for (int i = 0; i < nIn; ++i)
            delayBuffers[i].SetSize(maxBlockSize + latency);
    }
    ClearStreams(delayBuffers);

    SetFadeTime(fadeTime);
    steady = true;
    hasProcessedAudio = false;
    lastResult = false;
    gain = active ? 1.0f : 0.0f;
}

float CFilterBypassManagerBase::FadeStep() const
{
    if (!(sampleRate > 0.0 && fadeTime > 0.0))
        return 0.0f;
    // One over the fade length in samples, with the millisecond factor taken in single
    // precision (1 / 0.001f).
    float value = float(999.999952502551 / (sampleRate * fadeTime));
    if (latency > 0)
        value = std::min(value, 1.0f / float(latency));
    return value;
}

void CFilterBypassManagerBase::SetFadeTime(double milliseconds)
{
    NoteChange();
    fadeTime = milliseconds;
    UpdateStep();
    BuildFadeTables(maxBlock);
}

void CFilterBypassManagerBase::UpdateStep()
{
    step = FadeStep();
    if (step == 0.0f)
        steady = true;
    if (!active)
        step = -step;
}

void CFilterBypassManagerBase::BuildFadeTables(int maxBlockSize)
{
    // Fades longer than this sum their gains block by block.
    constexpr int MaxTabledFade = 1 << 15;
    const float magnitude = std::fabs(step);
    fadeIndex = -1;
    tableStep = 0.0f;
    fadeInGains.clear();
    fadeOutGains.clear();
    if (magnitude == 0.0f || maxBlockSize < 1 || 1.0f / magnitude > float(MaxTabledFade))
        return;
    // Both directions, each until its running sum passes the far bound, then a block's
    // length of the bound (up to a limit that keeps the tables small), so that a block of a
    // running fade reads whole from the table; a longer last block sums its gains.
    constexpr int MaxTail = 256;
    const int tailLength = std::min(maxBlockSize, MaxTail);
    for (const bool in : {true, false})
    {
        std::vector<float>& table = in ? fadeInGains : fadeOutGains;
        table.reserve(size_t(1.0f / magnitude) + size_t(tailLength) + 3);
        float g = in ? 0.0f : 1.0f;
        const float delta = in ? magnitude : -magnitude;
        float ramp[FadeBlock];
        int tail = -1;
        while (tail < tailLength + 1)
        {
            const int m = FadeBlock;
            FillRamp(ramp, m, g, delta);
            for (int k = 0; k < m && tail < tailLength + 1; ++k)
            {
                table.push_back(ramp[k]);
                if (tail >= 0 || ramp[k] == (in ? 1.0f : 0.0f))
                    ++tail;
            }
        }
    }
    tableStep = magnitude;
}

const float* CFilterBypassManagerBase::TabledRamp(int samplesCount) const
{
    if (fadeIndex < 0 || tableStep == 0.0f || std::fabs(step) != tableStep)
        return nullptr;
    const std::vector<float>& table = step > 0.0f ? fadeInGains : fadeOutGains;
    if (size_t(fadeIndex) + size_t(samplesCount) >= table.size() || table[size_t(fadeIndex)] != gain)
        return nullptr;
    return table.data() + fadeIndex;
}

void CFilterBypassManagerBase::SetBypass(bool bypassed)
{
    NoteChange();
    if (filter)
        filter->SetBypass(bypassed);
    if (active == !bypassed)
        return;
    active = !bypassed;
    step = -step;
    fadeIndex = -1;
    if (step == 0.0f || !steady || !hasProcessedAudio)
        return;
    fadeIndex = 0;
    if (bypassed)
    {
        gain = 1.0f;
        step = -std::fabs(step);
    }
    else
    {
        gain = 0.0f;
        step = std::fabs(step);
    }
    steady = false;
}

void CFilterBypassManagerBase::Reset()
{
    NoteChange();
    busesIO = nullptr;
    restingInPlace = false;
    fadeIndex = -1;
    steady = true;
    hasProcessedAudio = false;
    lastResult = false;
    gain = active ? 1.0f : 0.0f;
}

bool CFilterBypassManagerBase::KeepsTailWhenBypassed() const
{
    return keepTail || (filter && filter->KeepsTailWhenBypassed());
}

bool CFilterBypassManagerBase::FullyBypassedAtRest() const
{
    return KeepsTailWhenBypassed() ? !lastResult : true;
}

bool CFilterBypassManagerBase::SteadyWithoutLatency() const
{
    return steady && active && latency == 0 && filter->GetLatency() <= 0;
}

bool CFilterBypassManagerBase::BeginBlock(const CFilterProcessContext& context, CFilterProcessContext& copy)
{
    const bool keep = keepTail || filter->KeepsTailWhenBypassed();
    // The filter's configuration holds for the block: read once.
    blockIO = &filter->GetCurrentIOConfiguration();
    blockInputs = blockIO->GetInputs().GetCount();
    blockOutputs = blockIO->GetOutputs().GetCount();
    const int filterLatency = std::max(filter->GetLatency(), 0);
    if (filterLatency != latency)
    {
        latency = filterLatency;
        // On the processing thread: the tables stay, and go unused unless the step is theirs.
        UpdateStep();
    }
    copy = context;
    if (!active && context.midiOutput && filter->PassesMIDIWhenBypassed())
    {
        if (context.midiInput)
            context.midiOutput->ReceiveEvents(*context.midiInput);
        copy.midiInput = &noMIDIEvents;
        copy.midiOutput = &dummyMidiTarget;
    }
    return keep;
}

AudioStreamVector& CFilterBypassManagerBase::BuildDryStreams(AudioStreamVector* source, int samplesCount)
{
    AudioStreamVector* dry = source ? source : &noStreams;
    const int n = std::max(samplesCount, 0);
    if (silentWhenBypassed)
        dry = &silentInputs;
    else if (latency > 0)
    {
        const int buffers = delayBuffers.GetCount();
        for (int i = 0; i < buffers; ++i)
        {
            CDynamicAudioStream& buffer = delayBuffers[i];
            const int previous = buffer.GetLength();
            if (latency < previous)
            {
                float* samples = buffer.GetSamplesForWrite();
                std::memmove(samples, samples + (previous - latency), size_t(latency) * sizeof(float));
            }
            buffer.SetSize(n + latency);
            float* samples = buffer.GetSamplesForWrite();
            if (previous < latency)
            {
                // History shorter than the latency: padded with silence in front.
                const int missing = latency - previous;
                std::memmove(samples + missing, samples, size_t(previous) * sizeof(float));
                std::fill_n(samples, missing, 0.0f);
            }
            const float* input = nullptr;
            const int readable = i < dry->GetCount() ? Readable(dry->GetAt(i), n, input) : 0;
            const ptrdiff_t stride = readable > 0 ? dry->GetAt(i)->GetStride() : 0;
            float* target = samples + latency;
            for (int k = 0; k < readable; ++k)
                target[k] = input[k * stride];
            std::fill(target + readable, target + n, 0.0f);
        }
        delayView.count = buffers;
        dry = &delayView;
    }

    // A configuration is fixed once the filter was initialized with it: its buses are read
    // again only when another one (or other channel counts) shows up.
    if (blockIO != busesIO || blockInputs != busesInputs || blockOutputs != busesOutputs)
    {
        const IIOConfiguration& io = *blockIO;
        busesIO = blockIO;
        busesInputs = blockInputs;
        busesOutputs = blockOutputs;
        hasInputBus = io.GetInputBuses().GetCount() > 0;
        hasOutputBus = io.GetOutputBuses().GetCount() > 0;
        firstInputBus = hasInputBus ? io.GetInputBuses().GetAt(0)->GetChannelsCount() : 0;
        firstOutputBus = hasOutputBus ? io.GetOutputBuses().GetAt(0)->GetChannelsCount() : 0;
    }
    const int sourceCount = dry->GetCount();
    int fit = sourceCount;
    int nIn = blockInputs;
    int nOut = blockOutputs;
    if (hasInputBus)
    {
        nIn = firstInputBus;
        fit = std::min(fit, nIn);
    }
    if (hasOutputBus)
    {
        nOut = firstOutputBus;
        fit = std::min(fit, nOut);
    }
    if (nIn == 1 && nOut > 1)
    {
        dryMapper.Map(*dry, nOut, true);
        return dryMapper;
    }
    if (fit == sourceCount)
        return *dry;
    dryMapper.Map(*dry, std::min(sourceCount, fit), false);
    return dryMapper;
}

void CFilterBypassManagerBase::ProcessBypassed(const CFilterProcessContext& context,
                                               const CFilterProcessContext& copy, AudioStreamVector& dry, bool keep)
{
    const int n = context.samplesCount;
    wetView.Show(blockOutputs, n);
    CFilterProcessContext silent = copy;
    silent.inputs = nullptr;
    silent.outputs = &wetView;
    lastResult = filter->ProcessSilence(silent);
    if (!context.outputs)
        return;
    CopyStreamsSilenceRest(dry, *context.outputs, n);
    if (keep)
        AddStreams(wetView, *context.outputs, n);
}

void CFilterBypassManagerBase::MixFade(const CFilterProcessContext& context, AudioStreamVector& dry, bool keep)
{
    // The gain moves by the general cross-fades: the tables are left for the rest of the fade.
    fadeIndex = -1;
    if (!context.outputs)
        return;
    const int n = context.samplesCount;
    bool running;
    if (keep)
    {
        // Linear: dry x (1 - g), with the ringing filter added on top.
        running = CrossfadeStreams(dry, silentInputs, *context.outputs, n, gain, step, -1);
        AddStreams(wetView, *context.outputs, n);
    }
    else
        running = CrossFade(dry, wetView, *context.outputs, n, gain, step, -1);
    if (!running)
        steady = true;
}

void CFilterBypassManagerBase::SkipRestingBlock(int samplesCount)
{
    if (samplesCount > 0)
        hasProcessedAudio = true;
    lastResult = false;
    silenceProbe->SkipIdleSilence(samplesCount);
}

void CFilterBypassManagerBase::Process(const CFilterProcessContext& context)
{
    // A filter handling its bypass, or one switched on, settled and without latency (no dry
    // history to keep): the filter alone.
    if (ProcessSteady(context, nullptr, 0))
        return;
    ProcessChanging(context);
}

void CFilterBypassManagerBase::ProcessChanging(const CFilterProcessContext& context)
{
    if (context.samplesCount > 0)
        hasProcessedAudio = true;
    rested = false;
    if (!filter)
        return;
    lastResult = true;
    // Bypassed at rest in place, the input its own dry signal as in the last block, no tail
    // to add and no MIDI to pass: the input stays as it is, and a filter whose silence
    // changes nothing is left out.
    if (restingInPlace && steady && !active && !context.variations && context.inputs == context.outputs &&
        context.inputs->GetCount() == restingCount && !keepTail && silenceProbe && silenceProbe->IsIdleOnSilence() &&
        !filter->KeepsTailWhenBypassed() && filter->GetLatency() <= 0 &&
        !(context.midiOutput && filter->PassesMIDIWhenBypassed()))
    {
        silenceProbe->SkipIdleSilence(context.samplesCount);
        lastResult = false;
        rested = true;
        return;
    }
    NoteChange();

    CFilterProcessContext copy;
    const bool keep = BeginBlock(context, copy);
    const int n = context.samplesCount;
    silentInputs.SetCount(blockInputs);
    silentInputs.SetLength(n);
    AudioStreamVector& dry = BuildDryStreams(context.inputs, n);
    restingInPlace = steady && !active && !silentWhenBypassed && latency == 0 && context.inputs &&
                     context.inputs == context.outputs && &dry == context.inputs;
    restingCount = context.inputs ? context.inputs->GetCount() : -1;

    if (steady && active)
        filter->Process(copy);
    else if (steady)
        ProcessBypassed(context, copy, dry, keep);
    else
    {
        // The filter's input fades with the gain (wet buffers = input x g) and the filter
        // processes the wet buffers in place; the gain itself advances in the output mix.
        wetView.Show(std::max(blockInputs, blockOutputs), n);
        // The block's gains, once for the filter's input and the output mix: read from the
        // fade's table when it has them, else summed here.
        float summed[FadeBlock];
        const float* ramp = n > 0 ? TabledRamp(n) : nullptr;
        float end = gain;
        if (ramp)
            end = ramp[n];
        else if (n > 0 && n <= FadeBlock)
        {
            FillRamp(summed, n, end, step);
            ramp = summed;
        }
        const bool tabled = ramp != nullptr;
        const float* faded[MaxFadeChannels];
        const int fadedCount = tabled ? FadeInputs(context.inputs, wetView, n, ramp, faded) : 0;
        if (fadedCount == 0)
        {
            ClearStreams(wetView);
            float inputGain = gain;
            CrossfadeStreams(silentInputs, context.inputs ? *context.inputs : noStreams, wetView, n, inputGain,
                             step, -1);
        }
        CFilterProcessContext wet = copy;
        wet.inputs = &wetView;
        wet.outputs = &wetView;
        filter->Process(wet);
        // Without latency or remapping the dry side is the input, whose samples are known.
        const float* const* dryKnown = fadedCount > 0 && &dry == context.inputs ? faded : nullptr;
        if (tabled && !keep && context.outputs &&
            MixWetBuffers(dry, dryKnown, fadedCount, wetView, *context.outputs, n, ramp))
        {
            gain = end;
            steady = !(gain > 0.0f && gain < 1.0f);
            if (fadeIndex >= 0)
                fadeIndex += n;
        }
        else
            MixFade(context, dry, keep);
    }
}

bool CFilterBypassManagerBase::ProcessSilence(const CFilterProcessContext& context)
{
    NoteChange();
    rested = false;
    if (!filter)
        return lastResult;
    if (filter->HandlesBypass())
    {
        lastResult = filter->ProcessSilence(context);
        return lastResult;
    }

    if (SteadyWithoutLatency())
    {
        lastResult = filter->ProcessSilence(context);
        return lastResult;
    }

    CFilterProcessContext copy;
    const bool keep = BeginBlock(context, copy);
    const int n = context.samplesCount;
    silentInputs.SetCount(blockInputs);
    silentInputs.SetLength(n);
    AudioStreamVector& dry = BuildDryStreams(&silentInputs, n);

    if (steady && active)
        lastResult = filter->ProcessSilence(copy);
    else if (steady)
        ProcessBypassed(context, copy, dry, keep);
    else
    {
        wetView.Show(blockOutputs, n);
        CFilterProcessContext wet = copy;
        wet.outputs = &wetView;
        lastResult = filter->ProcessSilence(wet);
        MixFade(context, dry, keep);
    }
    return lastResult;
}

} // namespace Velmo::Audio::DSP
