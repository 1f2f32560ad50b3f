/*
 * Runs the core for one plug-in instance inside the host's audio call. SetHostChannels must come
 * before Initialise, which uses the counts to select the I/O configuration, size the scratch
 * buffers and prepare the internals. ProcessBlock then unpacks the host's field array and cuts the
 * call into slices, and ProcessSlice takes each slice through MIDI input, bypass, stream set-up,
 * the core, and finally outputs and latency. The streams, MIDI buffer and block context are
 * created in the constructor and re-used for every slice, so a slice just changes what they point
 * at.
 */
#include "Common/VelmoExt/AAXPlugin/AAXPluginAlgo.h"

#include <algorithm>
#include <cmath>

#include "Common/VelmoExt/AAXPlugin/AAXIOConfigurations.h"
#include "Common/VelmoExt/AAXPlugin/AAXMIDITarget.h"
#include "Common/VelmoExt/AAXPlugin/AAXTransportInfo.h"
#include "Velmo/Audio/DSP/EntriesGeneration.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/FilterInitConfig.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/MIDIController.h"

namespace VelmoExt::AAXPlugin
{

using Velmo::Audio::DSP::CAudioStream;
using Velmo::Audio::DSP::IAudioStream;
using Velmo::Audio::DSP::IIOConfiguration;
using Velmo::Audio::MIDI::CMIDIEvent;
using Velmo::Audio::MIDI::IConstMIDIEvent;

// A fixed array of streams re-pointed every block.
// Entry i is always the same stream (only what it points at changes per block): the
// generation moves with the count alone, so a chain mapping these streams keeps its mapping.
class CAAXPluginAlgo::CStreams : public Velmo::Containers::IVector<IAudioStream>,
                                 public Velmo::Audio::DSP::CCountedEntriesGeneration
{
public:
    // The vector keeps this size for good, so the pointer from Data stays valid and changing the
    // count allocates nothing. GetAt does not check its index.
    explicit CStreams(int capacity) : streams(size_t(std::max(capacity, 0))) {}
    int GetCount() const override { return count; }
    const IAudioStream* GetAt(int index) const override { return &streams[size_t(index)]; }
    IAudioStream* GetAt(int index) override { return &streams[size_t(index)]; }
    int GetCapacity() const { return int(streams.size()); }
    // A count already within [0, capacity], as the core's shape holds them: no clamping.
    void SetCount(int value)
    {
        if (value != count)
        {
            count = value;
            Changed();
        }
    }
    CAudioStream* Data() { return streams.data(); }
    // The stream merely views the caller's samples, which must outlive the block. A stride of 0
    // repeats a single sample over the whole length, which is how one zero sample serves as a
    // silent channel. The silent mark is reset so that one set in an earlier block does not carry
    // over.
    static void Point(CAudioStream& stream, const float* data, int length, int stride)
    {
        stream.data = const_cast<float*>(data);
        stream.offset = 0;
        stream.length = length;
        stream.stride = stride;
        stream.owned = false;
        stream.silent = false;
    }

private:
    std::vector<CAudioStream> streams;
    int count = 0;
};

// The block's MIDI input: room for MaxMIDIEvents events reserved once.
class CAAXPluginAlgo::CEventBuffer : public Velmo::Audio::MIDI::IMIDITarget,
                                     public Velmo::Containers::IConstVector<IConstMIDIEvent>
{
public:
    CEventBuffer() : events(MaxMIDIEvents) {}
    // A full buffer refuses the event instead of growing, which keeps the audio call free of a
    // reallocation of the event array.
    bool ReceiveEvent(const IConstMIDIEvent& event) override
    {
        if (count >= MaxMIDIEvents)
            return false;
        events[size_t(count++)] = CMIDIEvent(event);
        return true;
    }
    bool ReceiveEvents(const Velmo::Containers::IConstVector<IConstMIDIEvent>& list) override
    {
        bool all = true;
        // ReceiveEvent stands to the left of && so that it runs for every event; a refusal makes
        // the result false but does not end the loop.
        for (int i = 0; i < list.GetCount(); ++i)
            all = ReceiveEvent(*list.GetAt(i)) && all;
        return all;
    }
    int GetCount() const override { return count; }
    const IConstMIDIEvent* GetAt(int index) const override { return &events[size_t(index)]; }
    CMIDIEvent& operator[](int index) { return events[size_t(index)]; }
    void Sort() { Velmo::Audio::MIDI::SortMIDIEvents(events.data(), count); }
    void Clear() { count = 0; }

private:
    std::vector<CMIDIEvent> events;
    int count = 0;
};

namespace
{
// At or below this magnitude (compared in double) a sample counts as silence.
constexpr double SilenceThreshold = 1e-10;

// A null channel and a length of 0 both count as silent.
bool IsSilent(const float* samples, int length)
{
    if (!samples)
        return true;
    for (int i = 0; i < length; ++i)
        if (std::fabs(double(samples[i])) > SilenceThreshold)
            return false;
    return true;
}

// Nothing checks the cast, so T has to match what the component description declared for that
// field index.
template <class T>
T* Field(void* const* fields, int index)
{
    return static_cast<T*>(fields[index]);
}
} // namespace

// Everything whose size depends on the core is sized here. Without process info both stream arrays
// have no room, and CoreShape then limits the counts to 0.
CAAXPluginAlgo::CAAXPluginAlgo(Velmo::Audio::Plugin::CAudioPluginInternalsBase& internals,
                               CAAXPluginParamsAdapter& inputAdapters, CAAXPluginConstParamsAdapter& outputAdapters)
    : internals(internals), inputAdapters(inputAdapters), outputAdapters(outputAdapters), midiBuffer(new CEventBuffer)
{
    // Sized for the largest configuration the core lists, not only its main one.
    int maxInputs = 0, maxOutputs = 0;
    if (const auto* info = internals.GetProcessInfo())
    {
        maxInputs = info->GetInputs().GetCount();
        maxOutputs = info->GetOutputs().GetCount();
        const auto& list = info->GetIOConfigurations();
        for (int i = 0; i < list.GetCount(); ++i)
            if (const IIOConfiguration* io = list.GetAt(i))
            {
                maxInputs = std::max(maxInputs, io->GetInputs().GetCount());
                maxOutputs = std::max(maxOutputs, io->GetOutputs().GetCount());
            }
    }
    inputStreams = std::make_unique<CStreams>(maxInputs);
    outputStreams = std::make_unique<CStreams>(maxOutputs);
    scratchStreams = std::make_unique<CStreams>(0);
    // The context keeps these raw pointers for the life of the object, so the streams and the MIDI
    // buffer must not be replaced later; ProcessSlice fills in just the members that change.
    blockContext.inputs = inputStreams.get();
    blockContext.outputs = outputStreams.get();
    blockContext.midiInput = midiBuffer.get();
    blockContext.midiInputTarget = &internals.GetMIDIInputBuffer();
}

// Defined here because the nested stream and buffer classes are complete in this file alone, and
// destroying the pointers to them needs the complete types.
CAAXPluginAlgo::~CAAXPluginAlgo() = default;

void CAAXPluginAlgo::SetHostChannels(int inputs, int outputs)
{
    hostInputs = std::max(inputs, 0);
    hostOutputs = std::max(outputs, 0);
}

void CAAXPluginAlgo::Initialise(double rate, AAX_IController* newController, AAX_ITransport* newTransport)
{
    sampleRate = rate;
    controller = newController;
    transport = newTransport;

    const Velmo::Audio::DSP::IProcessInfo* info = internals.GetProcessInfo();
    // -1 stands for no match and is what the core's set-up receives in that case.
    selectedConfiguration = -1;
    if (info && info->GetIOConfigurations().GetCount() > 0)
    {
        // A missing direction takes the other's width, and two missing ones count as stereo: a
        // host with 0 inputs and 2 outputs looks for 2 in, 2 out.
        int wantIn = hostInputs, wantOut = hostOutputs;
        if (wantIn == 0 && wantOut == 0)
            wantIn = wantOut = 2;
        else if (wantIn == 0)
            wantIn = wantOut;
        else if (wantOut == 0)
            wantOut = wantIn;
        // This is the list the components were described from. The configuration's widths get the
        // same zero rule as the host's, or a configuration of 0 in, 2 out could never match. The
        // first match wins.
        for (int index : BuildConfigurationList(*info))
        {
            CIOWidths widths = GetIOWidths(Velmo::Audio::DSP::GetIOConfiguration(*info, index));
            if (widths.inputs == 0 && widths.outputs == 0)
                widths = {2, 2};
            else if (widths.inputs == 0)
                widths.inputs = widths.outputs;
            else if (widths.outputs == 0)
                widths.outputs = widths.inputs;
            if (widths.inputs == wantIn && widths.outputs == wantOut)
            {
                selectedConfiguration = index;
                break;
            }
        }
    }
    const IIOConfiguration& io = info ? Velmo::Audio::DSP::GetIOConfiguration(*info, selectedConfiguration)
                                      : internals.GetDSPCore()->GetCurrentIOConfiguration();
    hasSideChain = HasSideChain(io);

    // The output total covers all buses, while the input total below stops after two: the main bus
    // and the side chain. Without input buses the host's own input count is used.
    int outputTotal = 0;
    const auto& outBuses = io.GetOutputBuses();
    for (int i = 0; i < outBuses.GetCount(); ++i)
        outputTotal += outBuses.GetAt(i)->GetChannelsCount();
    if (outBuses.GetCount() == 0)
        outputTotal = io.GetOutputs().GetCount();
    int inputTotal = 0;
    const auto& inBuses = io.GetInputBuses();
    for (int i = 0; i < inBuses.GetCount() && i < 2; ++i)
        inputTotal += inBuses.GetAt(i)->GetChannelsCount();
    if (inBuses.GetCount() == 0)
        inputTotal = hostInputs;

    // Core outputs beyond the host's pointers write into scratch buffers; their count is
    // bounded by the largest configuration (the stream array's capacity).
    const int coreOutputs = outputStreams->GetCapacity();
    // With room for 8 core outputs and 2 host outputs, 6 scratch buffers are made. They are
    // allocated here at full block size so that ProcessSlice never has to allocate them.
    const int scratchCount = std::max(coreOutputs - std::max(hostOutputs, 0), 0);
    scratchBuffers.assign(size_t(scratchCount), std::vector<float>(MaxBlockSize, 0.0f));

    Velmo::Audio::DSP::CFilterInitConfig setup;
    setup.applyDefaults = true;
    setup.maxBlockSize = MaxBlockSize;
    setup.rampOrders = 1;
    setup.ioConfigurationIndex = selectedConfiguration;
    setup.inputsCount = inputTotal;
    setup.outputsCount = outputTotal;
    setup.reservedFlag = false;
    internals.PrepareProcessing(rate, setup);

    // Aux stems add output pointers behind the main ones, so a main stem of 2 with 6 more channels
    // in aux buses gives 8 pointers.
    hostOutputPointers = std::max(hostOutputs, outputTotal);
    if (controller)
        ReportLatency();
}

// The host is told just when the value differs from the last one reported, which makes the call
// cheap enough for every slice. Callers must check the controller first, as it is used here
// without a test.
void CAAXPluginAlgo::ReportLatency()
{
    const int latency = internals.GetBypassManager().GetLatency();
    if (latency != lastLatency)
    {
        lastLatency = latency;
        controller->SetSignalLatency(latency);
    }
}

// Packet times count from the start of the host call, event times from the start of the slice: in
// a slice at offset 512 with 512 samples, a packet at 600 becomes an event at 88. `any` is set but
// never cleared here, so the caller must start it as false.
void CAAXPluginAlgo::ReadHostMIDI(const AAX_CMidiStream& stream, int offset, int length, bool lastSlice, bool& any)
{
    for (uint32_t i = 0; i < stream.mBufferSize; ++i)
    {
        const AAX_CMidiPacket& packet = stream.mBuffer[i];
        const int64_t time = int64_t(packet.mTimestamp);
        // Each packet goes to the slice that holds its time; late ones to the last slice.
        if (time < offset || (time >= offset + length && !(lastSlice && time >= offset)))
            continue;
        CMIDIEvent event;
        // All four bytes are copied whatever the packet's length; SetSize then says how many
        // belong to the message.
        for (int b = 0; b < 4; ++b)
            event.bytes[b] = packet.mData[b];
        event.SetSize(int(packet.mLength));
        event.SetTime(double(time - offset));
        // An event that no longer fits the buffer is not shown to the internals either, so both
        // see the same events.
        if (midiBuffer->ReceiveEvent(event))
        {
            internals.ProcessMIDIInputEvent(event);
            any = true;
        }
    }
}

// Recomputes the cached counts and stores the set-up number they belong to, which ProcessSlice
// compares to decide whether they still hold. Limiting them to the stream capacities is what lets
// SetCount do without a check. Input buses of 2 and 1 channels give 3 inputs, 2 of them main, and
// a side-chain width of 1.
const CAAXPluginAlgo::SCoreShape& CAAXPluginAlgo::CoreShape()
{
    const uint32_t setups = internals.GetProcessingSetups();
    const IIOConfiguration& io = internals.GetDSPCore()->GetCurrentIOConfiguration();
    coreShape.setups = setups;
    coreShape.inputs = std::min(io.GetInputs().GetCount(), inputStreams->GetCapacity());
    coreShape.outputs = std::min(io.GetOutputs().GetCount(), outputStreams->GetCapacity());
    coreShape.mainInputs = coreShape.inputs;
    coreShape.sideChainWidth = 0;
    if (io.GetInputBuses().GetCount() > 1)
    {
        coreShape.mainInputs = std::min(io.GetInputBuses().GetAt(0)->GetChannelsCount(), coreShape.inputs);
        coreShape.sideChainWidth = io.GetInputBuses().GetAt(1)->GetChannelsCount();
    }
    return coreShape;
}

// Inlined into ProcessBlock, its one caller: a block then makes one call less.
[[gnu::always_inline]] inline void CAAXPluginAlgo::ProcessSlice(const float* const* inputs, float* const* outputs,
                                                                 int offset, int n, int sideChainIndex,
                                                                 AAX_IMIDINode* midiIn, AAX_IMIDINode* midiOut,
                                                                 bool lastSlice)
{
    // Pairs with EndBlock at the end of the function. An early return between the two would leave
    // the block open.
    internals.BeginBlock();

    // MIDI input: the internals' own events first, then the host's.
    midiBuffer->Clear();
    // The buffer must be empty at this point, since the loop below passes its whole content to the
    // internals as their own events. Host packets are added later and reported one by one in
    // ReadHostMIDI, so no event is reported twice.
    const bool own = internals.TakeDeferredMIDIEvents(*midiBuffer, n);
    if (own)
        for (int i = 0; i < midiBuffer->GetCount(); ++i)
            internals.ProcessMIDIInputEvent((*midiBuffer)[i]);
    bool fromHost = false;
    // A node without packets (the usual block) is not read further.
    if (midiIn)
        if (const AAX_CMidiStream* stream = midiIn->GetNodeBuffer(); stream && stream->mBuffer && stream->mBufferSize > 0)
            ReadHostMIDI(*stream, offset, n, lastSlice, fromHost);
    // Sorting is needed just when two sources were appended one after the other; events from a
    // single source keep the order they came in.
    if (own && fromHost)
        midiBuffer->Sort();
    internals.PublishLastMIDIMessage();
    internals.UpdateMIDICaptures(n);

    Velmo::Audio::DSP::CFilterBypassManager& bypassManager = internals.GetBypassManager();
    // The first input adapter is the bypass switch; without one the plug-in counts as not
    // bypassed.
    const CAAXPluginParamAdapter* bypass = inputAdapters.Adapter(0);
    const bool bypassed = bypass && bypass->GetValue() > 0.5;
    // A manager already in that state (the usual block) only passes it on to the core again,
    // which holds it since the manager last switched or bound it: nothing to call.
    if (bypassManager.IsActive() == bypassed)
        bypassManager.SetBypass(bypassed);

    const SCoreShape& shape =
        coreShape.setups == internals.GetProcessingSetups() ? coreShape : CoreShape();
    const int I = shape.inputs, O = shape.outputs, M = shape.mainInputs, S = shape.sideChainWidth;
    // Index 0 means that no side chain is connected, and is also what ProcessBlock passes when the
    // field is absent.
    const bool useSideChain = hasSideChain && sideChainIndex > 0 && inputs;

    // The streams are re-pointed through a plain array (the counts fit the capacities).
    inputStreams->SetCount(I);
    CAudioStream* const in = inputStreams->Data();
    // Main channels come first, then the side chain, then silence for what is left. With 3 core
    // inputs, 2 of them main, a mono host and a connected side chain, stream 0 reads the host's
    // channel, stream 1 the zero sample and stream 2 the side chain.
    const int hostIn = inputs ? std::min(hostInputs, M) : 0;
    int s = 0;
    for (; s < hostIn; ++s)
        CStreams::Point(in[s], inputs[s] + offset, n, 1);
    for (; s < M; ++s)
        CStreams::Point(in[s], &zeroSample, n, 0);
    if (useSideChain)
    {
        const float* side = inputs[sideChainIndex] + offset;
        // The host gives a single side-chain channel, so every channel of the second bus reads the
        // same samples.
        for (int k = 0; k < S && s < I; ++k, ++s)
            CStreams::Point(in[s], side, n, 1);
    }
    for (; s < I; ++s)
        CStreams::Point(in[s], &zeroSample, n, 0);

    outputStreams->SetCount(O);
    CAudioStream* const out = outputStreams->Data();
    const int hostOut = outputs ? std::min(hostOutputPointers, O) : 0;
    int j = 0;
    for (; j < hostOut; ++j)
        CStreams::Point(out[j], outputs[j] + offset, n, 1);
    for (; j < O; ++j)
    {
        // Counts from the first output the host has no pointer for, so with 2 host outputs stream
        // 2 uses scratch buffer 0.
        const size_t k = size_t(j - hostOut);
        CStreams::Point(out[j], k < scratchBuffers.size() ? scratchBuffers[k].data() : &zeroSample, n,
                        k < scratchBuffers.size() ? 1 : 0);
    }

    // Looks for sound in the host's channels and the side chain, and stops at the first channel
    // that has any. Without host inputs the flag stays true.
    bool silent = true;
    const int tested = inputs ? std::min(hostInputs, I) : 0;
    for (int c = 0; c < tested && silent; ++c)
        silent = IsSilent(inputs[c] + offset, n);
    if (silent && useSideChain)
        silent = IsSilent(inputs[sideChainIndex] + offset, n);

    // The transport and the MIDI node can differ from call to call, so both are set before the
    // context refers to them.
    transportInfo.BeginBlock(transport, internals.GetSampleRateValue().GetValue(), recording.load() != 0);
    midiTarget.SetNode(midiOut);

    const Velmo::Audio::DSP::IConstFilterPropertiesVariations* changes = internals.CollectInputChanges(n);
    Velmo::Audio::DSP::CFilterProcessContext& context = blockContext;
    context.samplesCount = n;
    context.variations = changes;
    context.midiOutput = midiOut ? &midiTarget : nullptr;
    context.transport = transport ? &transportInfo : nullptr;
    context.analysisRequested = internals.IsGUIConnected() ? 1 : 0;

    // A core without inputs has nothing to test and would always look silent, so it goes through
    // Process; otherwise it could not produce sound of its own.
    if (silent && I > 0)
        bypassManager.ProcessSilence(context);
    else
        bypassManager.Process(context);

    // The core's own output clock (usually none), asked once for the block's end.
    Velmo::Audio::DSP::IOutputDataSync* const coreOutputSync = internals.GetCoreOutputSync();
    internals.EndProcess(n, coreOutputSync);
    // Commits only if this block collected changes, and after the core has run, since the context
    // still pointed at them until then.
    if (changes)
        internals.CommitInputChanges();
    internals.CaptureDSPState();

    if (outputs)
    {
        // A core without outputs lets the input through: host channels with a matching input get a
        // copy, the others are zeroed so that no old samples remain in them.
        if (O == 0)
        {
            for (int c = 0; c < hostOutputPointers; ++c)
                if (outputs[c])
                {
                    if (inputs && c < hostInputs && inputs[c])
                        std::copy(inputs[c] + offset, inputs[c] + offset + n, outputs[c] + offset);
                    else
                        std::fill(outputs[c] + offset, outputs[c] + offset + n, 0.0f);
                }
        }
        else
        {
            // The core's streams view the host's samples, and marking one silent zeroes them
            // at once: only the host's channels beyond the core's are filled here.
            for (int c = O; c < hostOutputPointers; ++c)
                if (outputs[c])
                    std::fill(outputs[c] + offset, outputs[c] + offset + n, 0.0f);
        }
    }

    // Follows the core's run, so output events are sent after the core has written its own to the
    // same node.
    if (midiOut)
        internals.SendMIDIOutput(midiTarget);
    // coreUpdated is true here, so RefreshOutputs does not ask the core to update its output
    // values again.
    if (internals.RefreshOutputsIfDue(coreOutputSync))
        RefreshOutputs(midiOut, true, true);
    // The context still points at this buffer, so clearing it leaves no events of this block
    // behind.
    midiBuffer->Clear();

    // Processing or a bypass switch may have changed the latency, so it is compared again after
    // each slice.
    if (controller)
        ReportLatency();
    internals.EndBlock(n);
}

void CAAXPluginAlgo::ProcessBlock(void* const* fields)
{
    // A missing length field and a negative length both count as 0 samples.
    const int32_t* countField = Field<const int32_t>(fields, AAX_FieldBufferLength);
    const int count = countField ? std::max(*countField, 0) : 0;
    const auto* const* inputs = Field<const float* const>(fields, AAX_FieldAudioIn);
    auto* const* outputs = Field<float* const>(fields, AAX_FieldAudioOut);
    int sideChainIndex = 0;
    // The component declares this field just for configurations with a side chain, so it must not
    // be read for others.
    if (hasSideChain)
        if (const int32_t* side = Field<const int32_t>(fields, AAX_FieldSideChain))
            sideChainIndex = *side;
    auto* midiIn = Field<AAX_IMIDINode>(fields, AAX_FieldMIDIIn);
    auto* midiOut = Field<AAX_IMIDINode>(fields, AAX_FieldMIDIOut);
    // Longer calls than the prepared block size run as several blocks.
    int offset = 0;
    // The body runs at least once, so a call with 0 samples still handles parameters and MIDI, and
    // its one slice counts as the last. A call of twice the maximum plus 10 samples runs as two
    // full slices and one of 10.
    do
    {
        const int length = std::min(count - offset, MaxBlockSize);
        ProcessSlice(inputs, outputs, offset, length, sideChainIndex, midiIn, midiOut, offset + length >= count);
        offset += length;
    } while (offset < count);
}

// Copies the core's output values to the output adapters and, given a node, sends MIDI for the
// outputs that have it enabled. Pass coreUpdated as false unless the core's output values are
// already current, since the update is then done here.
void CAAXPluginAlgo::RefreshOutputs(AAX_IMIDINode* outputNode, bool useSettings, bool coreUpdated)
{
    Velmo::Audio::DSP::IFilter& core = *internals.GetDSPCore();
    if (!coreUpdated)
        core.UpdateOutputParams();
    const auto& values = core.GetOutputParamValues();
    const auto& settings = internals.GetMIDIController().GetOutputCCSettings();
    CAAXMIDITarget target(outputNode);
    // Both counts are fixed while the outputs are refreshed: asked once, not per output.
    const int count = std::min(values.GetCount(), outputAdapters.GetCount());
    for (int i = 0; i < count; ++i)
    {
        const double v = values.GetValue(i);
        CAAXPluginParamAdapter* adapter = outputAdapters.Adapter(i);
        const auto* setting = settings.GetAt(i);
        const bool midi = setting && setting->IsMIDIEnabled();
        // Just an output with MIDI enabled goes through SetValue, and only if the caller asks for
        // the settings to count; the rest use SetOutputValue.
        if (useSettings && midi)
            adapter->SetValue(v);
        else
            adapter->SetOutputValue(v);
        // An output without a MIDI setting makes no event: the call is left out.
        if (outputNode && midi)
            internals.MakeOutputParamMIDIEvent(i, v, target);
    }
}

} // namespace VelmoExt::AAXPlugin
