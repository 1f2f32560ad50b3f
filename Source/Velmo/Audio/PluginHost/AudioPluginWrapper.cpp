/*
 * Runs a hosted plug-in at a multiple of the host's sample rate behind the ordinary plug-in
 * interface. Initialize starts the inner processor at the higher rate, then builds converters and
 * buffers for the channels it settled on. Process raises a block's audio, MIDI times and transport
 * to that rate, calls the inner processor and brings its audio and MIDI back. The converters'
 * delays, upDelay and downDelay, are counted in host samples and enter the transport, the event
 * times and the reported latency.
 */
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

// Half away from zero.
double Round(double x) { return x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

int CeilToInt(double x) { return static_cast<int>(std::ceil(x)); }

// Blocks assumed when the host gives no maximum block size.
constexpr int DefaultBlockSize = 512;
constexpr int MinMIDIEvents = 2048;
// Upper bound of the MIDI buffers, whatever block size the host announces.
constexpr int MaxMIDIEvents = 1 << 16;

// An event copied with a new time.
class CTimedEvent : public virtual MIDI::IConstMIDIEvent
{
public:
    CTimedEvent(const MIDI::IConstMIDIEvent& source, double time) : source(source), time(time) {}
    int GetSize() const override { return source.GetSize(); }
    const unsigned char* GetBytes() const override { return source.GetBytes(); }
    double GetTime() const override { return time; }
    int GetTag() const override { return source.GetTag(); }

private:
    // Held by reference, so the source must outlive this object; Process creates it as a temporary
    // for a single ReceiveEvent call.
    const MIDI::IConstMIDIEvent& source;
    double time;
};

} // namespace

int64_t CAudioPluginWrapper::CLocalTransportInfoWrapper::GetPositionInSamples() const
{
    // The inner plug-in hears the audio upDelay host samples late, so the position moves back
    // before it is scaled: 1000 with upDelay 10 and ratio 2 gives 1980.
    return static_cast<int64_t>(Round((static_cast<double>(block.GetPositionInSamples()) - upDelay) * ratio));
}

double CAudioPluginWrapper::CLocalTransportInfoWrapper::GetPositionInSeconds() const
{
    return block.GetPositionInSeconds() - upDelay / sampleRate;
}

double CAudioPluginWrapper::CLocalTransportInfoWrapper::GetSongPositionInQuarters() const
{
    double quartersPerSecond = block.GetTempo() / 60.0;
    const int denominator = block.GetTimeSignatureDenominator();
    // The tempo is taken in beats of the signature's denominator: 120 with denominator 8 is 2
    // beats, or 1 quarter, a second. An upDelay of 480 samples at 48000 Hz then moves the position
    // back by 0.01 quarter.
    if (denominator > 0)
        quartersPerSecond *= 4.0 / denominator;
    const double correction = quartersPerSecond == 0.0 ? 0.0 : upDelay / sampleRate * quartersPerSecond;
    return block.GetSongPositionInQuarters() - correction;
}

CAudioPluginWrapper::CAudioProcessorWrapper::CAudioProcessorWrapper(Plugin::IAudioProcessor* inner, double ratio,
                                                                    int quality)
    : inner(inner), midiInput(std::make_unique<MIDI::CBufferMIDITarget>(0)),
      midiOutput(std::make_unique<MIDI::CBufferMIDITarget>(0)), ratio(ratio), quality(quality)
{
}

CAudioPluginWrapper::CAudioProcessorWrapper::~CAudioProcessorWrapper() = default;

int CAudioPluginWrapper::CAudioProcessorWrapper::GetTailSize() const
{
    const int tail = inner->GetTailSize();
    // A negative tail is passed on unscaled, since dividing could destroy it: -1 at ratio 4 would
    // round to 0.
    if (tail < 0)
        return tail;
    return static_cast<int>(Round(tail / ratio));
}

int CAudioPluginWrapper::CAudioProcessorWrapper::GetLatency() const
{
    // Summed in host samples and rounded once: an inner latency of 64 at ratio 2 with delays of 10
    // and 12 gives 54.
    return static_cast<int>(Round(inner->GetLatency() / ratio + upDelay + downDelay));
}

void CAudioPluginWrapper::CAudioProcessorWrapper::Initialize(double rate, const Plugin::ProcessingSetup& setup)
{
    sampleRate = rate;
    const int maxBlock = setup.maxBlockSize;
    Plugin::ProcessingSetup innerSetup = setup;
    // A negative size, meaning the host gives none, reaches the inner processor unchanged; the
    // buffers below then assume DefaultBlockSize.
    if (maxBlock >= 0)
        innerSetup.maxBlockSize = CeilToInt(maxBlock * ratio);
    inner->Initialize(rate * ratio, innerSetup);

    upConverter.reset();
    downConverter.reset();
    // Read only after the inner Initialize, which selects the configuration that the converters
    // and buffers must match.
    const DSP::IIOConfiguration& io = inner->GetCurrentIOConfiguration();
    const int inputs = io.GetInputs().GetCount();
    const int outputs = io.GetOutputs().GetCount();
    upConverter = std::make_unique<DSP::CResampler>(inputs, quality);
    downConverter = std::make_unique<DSP::CResampler>(outputs, quality);
    upDelay = upConverter->GetLatency(ratio) / ratio;
    downDelay = downConverter->GetLatency(1.0 / ratio);

    const int blockSize = maxBlock >= 0 ? maxBlock : DefaultBlockSize;
    const int oversampledSize = CeilToInt(blockSize * ratio);
    oversampledInputs.Resize(inputs);
    oversampledOutputs.Resize(outputs);
    // One set of host-rate scratch channels serves both directions. Process can reuse it for
    // outputs because the up converter has consumed the inputs by then.
    contiguousCopies.Resize(std::max(inputs, outputs));
    for (int i = 0; i < inputs; ++i)
        oversampledInputs.items[i].SetSize(oversampledSize, true);
    for (int i = 0; i < outputs; ++i)
        oversampledOutputs.items[i].SetSize(oversampledSize, true);
    for (auto& copy : contiguousCopies.items)
        copy.SetSize(blockSize, true);
    inputMapper.streams.assign(static_cast<size_t>(inputs), nullptr);
    outputMapper.streams.assign(static_cast<size_t>(outputs), nullptr);
    // outputMapper will point at these elements, so the vector must not be resized during Process.
    outputViews.assign(static_cast<size_t>(outputs), CStreamView());

    // Four events per sample within the limits: a block of 512 gives 2048, 1024 gives 4096 and
    // 100000 stops at 65536.
    const int events = std::clamp(4 * std::max(maxBlock, 0), MinMIDIEvents, MaxMIDIEvents);
    for (auto* buffer : {&midiInput, &midiOutput})
    {
        *buffer = std::make_unique<MIDI::CBufferMIDITarget>(events);
        (*buffer)->SeekTo(-1);
    }
}

void CAudioPluginWrapper::CAudioProcessorWrapper::Process(const Plugin::ProcessContext& context)
{
    // Before Initialize there are no converters, and the block goes to the inner processor as it
    // is.
    if (!upConverter || !downConverter)
    {
        inner->Process(context);
        return;
    }
    const int n = std::max(context.samplesCount, 0);
    const int oversampledSize = CeilToInt(n * ratio);

    // Declared at function level because copy.transport points into it until the inner Process
    // returns.
    std::optional<CLocalTransportInfoWrapper> transport;
    Plugin::ProcessContext copy = context;
    if (context.transport)
    {
        transport.emplace(*context.transport, ratio, upDelay, sampleRate);
        copy.transport = &*transport;
    }

    for (auto& stream : oversampledInputs.items)
        stream.SetSize(oversampledSize);
    for (auto& stream : oversampledOutputs.items)
        stream.SetSize(oversampledSize);

    // Inputs: read in place when contiguous, otherwise through a contiguous copy.
    int o = static_cast<int>(Round(n * ratio));
    const int channelsIn = context.inputs ? std::min(context.inputs->GetCount(), int(inputMapper.streams.size())) : 0;
    if (channelsIn > 0)
    {
        for (int i = 0; i < channelsIn; ++i)
        {
            DSP::IAudioStream* source = context.inputs->GetAt(i);
            if (source && source->GetStride() == 1 && source->GetSamples() && source->GetLength() >= n)
            {
                inputMapper.streams[i] = source;
                continue;
            }
            DSP::CDynamicAudioStream& contiguous = contiguousCopies.items[i];
            contiguous.SetSize(n);
            if (source)
                DSP::CopyStream(*source, contiguous, n);
            else
                contiguous.ZeroSamples();
            inputMapper.streams[i] = &contiguous;
        }
        inputMapper.count = channelsIn;
        Containers::IVector<DSP::IAudioStream>& targets = oversampledInputs;
        // Replaces the rounded estimate, which stands only for blocks without inputs, by the count
        // the converter delivered. The inner plug-in and the MIDI buffers go by this count.
        o = upConverter->Process(inputMapper, targets, n, ratio);
    }
    // Hosted inputs the block does not feed hear silence.
    for (int i = channelsIn; i < int(oversampledInputs.items.size()); ++i)
        oversampledInputs.items[i].ZeroSamples();
    copy.samplesCount = o;

    if (context.midiInput)
    {
        const Containers::IConstVector<MIDI::IConstMIDIEvent>& events = *context.midiInput;
        for (int i = 0; i < events.GetCount(); ++i)
        {
            const MIDI::IConstMIDIEvent* event = events.GetAt(i);
            // Events are delayed like the audio, then scaled: time 100 with upDelay 10 and ratio 2
            // becomes 220. An event near the block's end can land beyond o, which is why they pass
            // through a buffer that outlives the call.
            if (event)
                midiInput->ReceiveEvent(CTimedEvent(*event, (event->GetTime() + upDelay) * ratio));
        }
        midiInput->SeekTo(o);
        copy.midiInput = &midiInput->GetEvents();
    }
    if (context.midiOutput)
        copy.midiOutput = midiOutput.get();

    copy.inputs = &oversampledInputs;
    copy.outputs = &oversampledOutputs;
    inner->Process(copy);

    if (context.midiOutput)
    {
        // This limit is the end of the host block once the delay is added. With o 1024, ratio 2
        // and downDelay 12 it is 1000, and 1000 / 2 + 12 gives 512 host samples.
        midiOutput->SeekTo(o - ratio * downDelay);
        const Containers::IConstVector<MIDI::IConstMIDIEvent>& events = midiOutput->GetEvents();
        for (int i = 0; i < events.GetCount(); ++i)
        {
            const MIDI::IConstMIDIEvent* event = events.GetAt(i);
            if (event)
                context.midiOutput->ReceiveEvent(CTimedEvent(*event, event->GetTime() / ratio + downDelay));
        }
    }
    midiOutput->AdvanceTime(o - downDelay * ratio);
    midiOutput->SeekTo(-1);
    midiInput->AdvanceTime(o);
    midiInput->SeekTo(-1);

    if (!context.outputs)
        return;
    const int channelsOut = std::min(context.outputs->GetCount(), int(outputMapper.streams.size()));
    bool copied = false;
    for (int i = 0; i < channelsOut; ++i)
    {
        DSP::IAudioStream* target = context.outputs->GetAt(i);
        float* samples = nullptr;
        if (target && target->GetStride() == 1 && target->GetLength() >= n)
            samples = target->GetSamplesForWrite();
        // The converter needs a destination for each channel, so a missing, strided or short
        // target gets a scratch stream. For a null target the result is simply discarded.
        if (!samples)
        {
            DSP::CDynamicAudioStream& contiguous = contiguousCopies.items[i];
            contiguous.SetSize(n);
            samples = contiguous.GetSamplesForWrite();
            copied = true;
        }
        outputViews[i].samples = samples;
        outputViews[i].length = n;
        outputMapper.streams[i] = &outputViews[i];
    }
    outputMapper.count = channelsOut;
    if (channelsOut == 0)
        return;
    Containers::IVector<DSP::IAudioStream>& sources = oversampledOutputs;
    // Limited to 0..n, so that the shift below stays inside the block.
    const int generated = std::clamp(downConverter->Process(sources, outputMapper, o, 1.0 / ratio), 0, n);
    // While the converters fill up, a block comes out short: its samples belong at the
    // block's end, after the silence of the converters' delay.
    if (generated < n)
    {
        for (int i = 0; i < channelsOut; ++i)
        {
            float* samples = outputViews[i].samples;
            // With n 512 and 500 samples generated, they move up by 12 and the first 12 become
            // silence. The ranges can overlap, hence memmove.
            std::memmove(samples + (n - generated), samples, sizeof(float) * size_t(generated));
            std::fill(samples, samples + (n - generated), 0.0f);
        }
    }
    if (copied)
    {
        for (int i = 0; i < channelsOut; ++i)
        {
            DSP::IAudioStream* target = context.outputs->GetAt(i);
            // Comparing pointers finds the channels that went through scratch; the others were
            // written in place.
            if (target && outputViews[i].samples == contiguousCopies.items[i].samples.data)
                DSP::CopyStream(contiguousCopies.items[i], *target, n);
        }
    }
}

CAudioPluginWrapper::CAudioPluginWrapper(Plugin::IAudioPlugin* inner, double ratio, int quality) : inner(inner)
{
    // A refused ratio becomes 1, which also keeps the divisions by ratio above valid. The
    // processor is still wrapped in that case.
    if (!std::isfinite(ratio) || ratio < 1.0)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Oversampling ratio %g refused; the plug-in runs at the host rate", ratio);
        ratio = 1.0;
    }
    Plugin::IAudioProcessor* innerProcessor = inner ? inner->GetAudioProcessor() : nullptr;
    if (innerProcessor)
        processor = std::make_unique<CAudioProcessorWrapper>(innerProcessor, ratio, quality);
}

CAudioPluginWrapper::~CAudioPluginWrapper()
{
    // Goes first because it uses the inner plug-in's processor, which must not disappear before
    // it.
    processor.reset();
    delete inner;
}

} // namespace Velmo::Audio::PluginHost
