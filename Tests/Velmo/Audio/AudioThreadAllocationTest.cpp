// The per-block operations of streams and MIDI buffers must not allocate: they run on the
// audio thread. The allocations of the current thread are counted (this file is the one of
// its test program that brings in the counting allocation functions).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/EmptyStreams.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filters/BrickwallLimiter.h"
#include "Velmo/Audio/DSP/Filters/BusSelector.h"
#include "Velmo/Audio/DSP/Filters/ChannelsSelector.h"
#include "Velmo/Audio/DSP/Filters/Echo.h"
#include "Velmo/Audio/DSP/Filters/MultiTapDelay.h"
#include "Velmo/Audio/DSP/Filters/PitchBender.h"
#include "Velmo/Audio/DSP/Filters/SimpleBitCrusher.h"
#include "Velmo/Audio/DSP/Filters/SimpleFDNReverb.h"
#include "Velmo/Audio/DSP/Filters/SimpleFrequencyShifter.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizer.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizerMultiMono.h"
#include "Velmo/Audio/DSP/Filters/SimplePitchShifter.h"
#include "Velmo/Audio/DSP/Filters/SimpleWaveShaper.h"
#include "Velmo/Audio/DSP/Filters/FaderGain.h"
#include "Velmo/Audio/DSP/Filters/FileRecorder.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/IOBypassFilter.h"
#include "Velmo/Audio/DSP/Filters/Level.h"
#include "Velmo/Audio/DSP/Filters/MSDecoder.h"
#include "Velmo/Audio/DSP/Filters/MSEncoder.h"
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakMeter.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleCompressor.h"
#include "Velmo/Audio/DSP/Filters/SimpleDucker.h"
#include "Velmo/Audio/DSP/Filters/SimpleGate.h"
#include "Velmo/Audio/DSP/Filters/SimplePan.h"
#include "Velmo/Audio/DSP/Filters/SimpleStereoStrip.h"
#include "Velmo/Audio/DSP/Filters/StereoSpread.h"
#include "Velmo/Audio/DSP/Filters/Rotator.h"
#include "Velmo/Audio/DSP/Filters/SimpleAutoFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleChorus.h"
#include "Velmo/Audio/DSP/Filters/SimpleFlanger.h"
#include "Velmo/Audio/DSP/Filters/SimplePhaser.h"
#include "Velmo/Audio/DSP/Filters/SimpleTremolo.h"
#include "Velmo/Audio/DSP/Filters/WarbleWah.h"
#include "Velmo/Audio/DSP/OutputDataSync.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "AudioPlayerTestSupport.h"
#include "ConvolverTestSupport.h"
#include "Support/AllocationCounter.h"
#include "Support/TemporaryFolder.h"
#include "Support/FakeDSPCore.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/WorkerThreadsPool.h"

#if VELMO_ALLOCATION_HOOK

using Velmo::Tests::CAllocationCounter;

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::MIDI;

namespace
{
// Adapts a plain list of stream pointers to the vector interface that the processing functions
// take. It owns nothing, so the streams must outlive it, and GetAt does no range check. The
// position in the list is the channel index.
class StreamList : public Velmo::Containers::IVector<IAudioStream>
{
public:
    int GetCount() const override { return int(streams.size()); }
    const IAudioStream* GetAt(int index) const override { return streams[index]; }
    IAudioStream* GetAt(int index) override { return streams[index]; }
    std::vector<IAudioStream*> streams;
};
} // namespace

// Proves that the counter reacts at all. Without this, the zero counts expected by the other tests
// would also pass with a hook that never fires.
TEST(AudioThreadAllocation, TheCounterSeesAllocations)
{
    CAllocationCounter counter;
    // Direct calls: a new-expression whose result is unused may be elided by the optimiser.
    ::operator delete(::operator new(sizeof(int)));
    ::operator delete[](::operator new[](4 * sizeof(float)));
    ::operator delete(::operator new(64, std::align_val_t(32)), std::align_val_t(32));
    // Growing a vector goes through the standard allocator, the usual way an allocation slips into
    // processing code.
    std::vector<CMIDIEvent> grown;
    grown.push_back(CMIDIEvent());
    // A lower bound, because how often the vector allocates is up to the standard library.
    EXPECT_GE(counter.Count(), 3);
}

TEST(AudioThreadAllocation, StreamHelpersAllocateNothing)
{
    constexpr int n = 256;
    std::vector<CDynamicAudioStream> buffers(6);
    for (CDynamicAudioStream& buffer : buffers)
        buffer.SetSize(n, false);
    // Only buffer 0 gets deferred clearing, so the SetSilent and GetSamples pair in the loop
    // exercises that setting on the even blocks.
    buffers[0].SetDeferredClear(true);
    std::vector<float> interleaved(2 * n, 0.25f);
    CAudioStream left(interleaved.data(), n, 0, 2, false);
    CAudioStream right(interleaved.data(), n, 1, 2, false);
    StreamList sources, destinations, stereo;
    sources.streams = {&buffers[0], &buffers[1]};
    destinations.streams = {&buffers[2], &buffers[3], &buffers[4], &buffers[5]};
    stereo.streams = {&left, &right};
    CEmptyStreams silence(4, n);
    COutputDataSync sync;
    sync.SetRefreshRate(50);
    sync.SetSampleRate(48000);
    float position = 0.0f;

    // Counting begins when the counter is built. Everything that may allocate, such as sizing
    // buffers and filling lists, has to stay above it, and the measured calls below it. The other
    // tests depend on the same placement.
    CAllocationCounter counter;
    for (int block = 0; block < 4; ++block)
    {
        buffers[0].SetSilent(block % 2 == 0);
        buffers[0].GetSamples();
        // Keeps the second source non-silent, so on even blocks the copy sees one silent and one
        // audible stream side by side.
        buffers[1].GetSamplesForWrite()[3] = 0.5f;
        CopyStreams(sources, destinations, n);
        // Two sources meet four destinations here, so the last two have no partner and take the
        // silencing path.
        CopyStreamsSilenceRest(stereo, destinations, n);
        AddStreams(stereo, destinations, n);
        CopyStream(left, buffers[2], n);
        AddStream(right, buffers[3], n);
        // One sample short of the full length, so this is a partial silence of 255 out of 256
        // samples, followed below by a full-length one.
        SilenceStreams(destinations, n - 1);
        SilenceStream(buffers[5], n);
        ClearStreams(destinations);
        InvertStreams(stereo, n);
        // The position is reset before each crossfade, so every block starts the fade from the
        // same point instead of from wherever the last one ended.
        position = 0.0f;
        CrossfadeStreams(silence, stereo, destinations, n, position, 1.0f / 64, -1);
        AreStreamsEqual(sources, destinations, -1);
        StreamsOverlap(left, right);
        int64_t span = 0;
        GetInterleavedBuffer(stereo, &span);
        GetInterleavedChannelIndex(stereo, 1);
        // Shrinks to 128 samples and grows back to 256. The storage from the first sizing has to
        // be reused, otherwise the second call would allocate.
        buffers[2].SetSize(n / 2, false);
        buffers[2].SetSize(n, false);
        // At 48000 samples and 50 refreshes a second, one refresh spans 960 samples. Four blocks
        // of 256 add up to 1024, enough to pass that point once.
        sync.AddSamples(n);
        if (sync.IsOutputDue())
            sync.ResetElapsed();
    }
    EXPECT_EQ(counter.Count(), 0);
}

TEST(AudioThreadAllocation, PreallocatedMIDIBufferAndSortAllocateNothing)
{
    // Room for 4096 events, while a round adds 1000 and then clears, so this buffer never reaches
    // its limit. Overflow has its own test below.
    CBufferMIDITarget buffer(4096);
    std::vector<CMIDIEvent> block(3000);
    for (int i = 0; i < 3000; ++i)
        block[i].time = double((i * 7919) % 512);
    CParamsValues values(8);

    CAllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 1000; ++i)
            buffer.ReceiveEvent(block[i]);
        // Walks the 512 samples in eight windows of 64. The first pass advances by 0 because the
        // buffer still stands at its start.
        for (int offset = 0; offset < 512; offset += 64)
        {
            buffer.AdvanceTime(offset == 0 ? 0 : 64);
            buffer.SeekTo(64);
            buffer.GetEvents().GetCount();
        }
        buffer.Clear();
        // The first round sorts scrambled input. Later rounds receive and sort events already in
        // order, so both situations are measured.
        SortMIDIEvents(block.data(), int(block.size()));
        values.SetValue(round, values.GetValue(round) + 1.0);
    }
    EXPECT_EQ(counter.Count(), 0);
}

// A full buffer drops what does not fit instead of growing: receiving past the capacity, one
// event or a vector at a time, allocates nothing.
TEST(AudioThreadAllocation, AFullMIDIBufferDropsInsteadOfGrowing)
{
    // Eight places for twelve events: the single receives already overflow by four, and the vector
    // receive then finds the buffer full.
    CBufferMIDITarget buffer(8);
    // With capacity zero there is no room even for the first event, which makes growing on demand
    // the easy mistake to catch.
    CBufferMIDITarget empty(0);
    std::vector<CMIDIEvent> block(12);
    // Presents the event vector through the interface ReceiveEvents expects. It only points at the
    // vector, so the pointer must be set before use and the vector must stay alive.
    class Events : public Velmo::Containers::IConstVector<IConstMIDIEvent>
    {
    public:
        int GetCount() const override { return int(events->size()); }
        const IConstMIDIEvent* GetAt(int index) const override { return &(*events)[size_t(index)]; }
        const std::vector<CMIDIEvent>* events = nullptr;
    } events;
    events.events = &block;

    CAllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        for (const CMIDIEvent& event : block)
            buffer.ReceiveEvent(event);
        buffer.ReceiveEvents(events);
        empty.ReceiveEvent(block[0]);
        empty.ReceiveEvents(events);
        // A negative seek and a time advance are run on the full buffer, before Clear empties it
        // for the next round.
        buffer.SeekTo(-1);
        buffer.AdvanceTime(1.0);
        buffer.Clear();
    }
    EXPECT_EQ(counter.Count(), 0);
}

// What the audio thread does with the plug-in's objects: at the block start it takes
// references to changed input items and clears their dirty flags; at the output refresh it
// points the outputs at the core's objects, notifies them and sets the secondary output
// params.
TEST(AudioThreadAllocation, BlockStartAndOutputRefreshOfPluginObjectsAllocateNothing)
{
    using namespace Velmo::DataModel::Objects;
    using namespace Velmo::Audio::Plugin;
    // Inputs and outputs have separate locks, so taking one side never waits for work on the
    // other.
    Velmo::System::CCriticalSection inputLock, outputLock;
    TDynamicCollection<CStringInfo, IConstStringInfo> stringInfos;
    stringInfos.Add(CStringInfo("in", nullptr, "text"));
    CInputStrings inputs(stringInfos, &inputLock);
    // Keeps its one text in an array inside the object, so the returned pointer stays valid as
    // long as the object does and no string is built on request.
    class Texts : public Velmo::Containers::IConstValueVector<const char*>
    {
    public:
        int GetCount() const override { return 1; }
        const char* GetValue(int) const override { return text; }
        char text[8] = "out";
    } texts;
    COutputStrings outputs(stringInfos, texts, &outputLock);
    TDynamicCollection<CParamInfo, IConstParamInfo> paramInfos;
    paramInfos.Add(CParamInfo(2, 0, 10, 1, "level"));
    CSecondaryOutputParams secondary;
    secondary.Init(paramInfos);
    CParamsValues levels(1);

    CAllocationCounter counter;
    for (int block = 0; block < 4; ++block)
    {
        // TryLock does not wait, which matters on the audio thread. If the lock were taken, the
        // block would go on without it and the dirty flag would remain set for a later block.
        if (inputLock.TryLock())
        {
            if (inputs[0].IsDirty())
            {
                Velmo::Core::IRefCountItem<const char*>* item = inputs[0].GetCurrentItem();
                // The reference is taken under the lock and before the flag is cleared, so the
                // item cannot go away between being noticed and being held.
                item->AddRef();
                inputs[0].ClearDirty();
                item->Release();
            }
            inputLock.Unlock();
        }
        levels.SetValue(0, block);
        secondary.Update(levels);
        // The lock covers only the pointer change. Notification happens after it is released, so
        // listeners do not run while it is held.
        outputLock.Lock();
        outputs[0].SetValueReference(texts.text);
        outputLock.Unlock();
        if (outputs[0].IsDirty())
        {
            // Cleared before notifying: a change made during the notification would set the flag
            // again instead of being wiped out afterwards.
            outputs[0].ClearDirty();
            outputs[0].GetValueChangedEvent().Notify();
        }
    }
    EXPECT_EQ(counter.Count(), 0);
}

namespace
{
// A gain reporting a latency, so that a bypass manager runs its delay lines.
class LatentGain : public Velmo::Audio::DSP::Filters::CGain
{
public:
    // The latency is an inherited member, so it is assigned in the body, after the base
    // constructor has run.
    LatentGain(const Create& create, int samples) : CGain(create) { latency = samples; }
};

Velmo::Audio::DSP::Filters::CGain::Create StereoGain()
{
    Velmo::Audio::DSP::Filters::CGain::Create create;
    create.channelsCount = 2;
    return create;
}

// Shared setup for the filters. The block size passed here is the upper limit for later Process
// calls, and the single ramp order matches the 1 given to InitDefaults in the tests.
CFilterInitConfig BlockConfig(int block)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = block;
    config.rampOrders = 1;
    return config;
}

// Two input buffers, `outputCount` output buffers, all of `samples` samples, and a process
// context over them.
struct ProcessBlock
{
    // All sizing happens here, before a test starts counting. The lists hold pointers into the
    // buffers vector, so that vector must not be resized afterwards.
    explicit ProcessBlock(int samples, int outputCount = 2) : buffers(size_t(2 + outputCount))
    {
        for (CDynamicAudioStream& buffer : buffers)
            buffer.SetSize(samples, false);
        inputs.streams = {&buffers[0], &buffers[1]};
        for (int i = 0; i < outputCount; ++i)
            outputs.streams.push_back(&buffers[size_t(2 + i)]);
        context.inputs = &inputs;
        context.outputs = &outputs;
        context.samplesCount = samples;
    }
    // A copy would carry a context that still points at the stream lists of the original, so
    // copying is ruled out.
    ProcessBlock(const ProcessBlock&) = delete;
    ProcessBlock& operator=(const ProcessBlock&) = delete;

    std::vector<CDynamicAudioStream> buffers;
    StreamList inputs, outputs;
    CFilterProcessContext context;
};
} // namespace

TEST(AudioThreadAllocation, GainBlocksWithRampsAndSilenceAllocateNothing)
{
    constexpr int n = 64;
    Velmo::Audio::DSP::Filters::CGain gain(StereoGain());
    gain.Init(48000.0, BlockConfig(n));
    CFilterPropertiesVariations variations;
    variations.InitDefaults(gain, 1);
    ProcessBlock io(n);
    CFilterProcessContext& context = io.context;

    CAllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        io.buffers[0].GetSamplesForWrite()[5] = 0.5f;
        // Every other block moves the gain: ramps, start and end sets.
        context.variations = nullptr;
        // Blocks 1, 3, 5 and 7 set the end value to -6, -18, -30 and -42. The even blocks run
        // without variations, so the plain path is measured between ramps.
        if (block % 2 == 1)
        {
            variations.GetEnd().GetParamValues().SetValue(0, -6.0 * block);
            // Writing the value does not by itself mark it as changed here; the flag is set
            // separately, and both must be in place before ComputeRamps.
            variations.GetEnd().GetDirtyFlags(0).GetAt(0)->SetDirty();
            variations.ComputeRamps(n);
            context.variations = &variations;
        }
        gain.Process(context);
        // Applied only after Process, which is still handed the ramp through the context, and only
        // for blocks that had one.
        if (context.variations)
            variations.ApplyTo(true);
        gain.ProcessSilence(context);
        gain.UpdateOutputParams();
        gain.UpdateOutputObjects();
    }
    EXPECT_EQ(counter.Count(), 0);
}

// Every built-in effect of the strips, busses and master: plain blocks, blocks whose params
// ramp between their extremes, silent blocks and the output refresh.
TEST(AudioThreadAllocation, BuiltInEffectBlocksAllocateNothing)
{
    using namespace Velmo::Audio::DSP::Filters;
    constexpr int n = 64;
    // The recorder's command never runs here: its pool has no threads.
    Velmo::System::CWorkerThreadsPool idle(0, 0.5f);
    CFileRecorder::Create recorderCreate;
    recorderCreate.directory = "/nonexistent";
    // The recorder keeps a pointer to the pool. The pool is declared before the effects list, so
    // it is destroyed after it and outlives the recorder.
    recorderCreate.pool = &idle;
    CChannelsSelector::Create selectorCreate;
    selectorCreate.inputsCount = 4;
    selectorCreate.outputsCount = 2;
    selectorCreate.channelsParameter = true;
    // Two busses of one channel each match the two input buffers that ProcessBlock provides.
    CBusSelector::Create busCreate;
    busCreate.bussesCount = 2;
    busCreate.channelsPerBus = 1;
    CFaderGain::Create faderCreate;
    faderCreate.channelsCount = 2;
    CPeakMeter::Create meterCreate;
    meterCreate.channelsCount = 2;
    CBrickwallLimiter::Create limiterCreate;
    limiterCreate.channelsCount = 2;

    std::vector<std::unique_ptr<IFilter>> effects;
    effects.emplace_back(new CFaderGain(faderCreate));
    effects.emplace_back(new CMuteFilter(2));
    effects.emplace_back(new CPhaseFlipFilter(2));
    effects.emplace_back(new CIOBypassFilter(2, 2));
    effects.emplace_back(new CMSEncoder);
    effects.emplace_back(new CMSDecoder);
    effects.emplace_back(new CChannelsSelector(selectorCreate));
    effects.emplace_back(new CBusSelector(busCreate));
    effects.emplace_back(new CStereoSpread);
    effects.emplace_back(new CSimplePan);
    effects.emplace_back(new CSimpleStereoStrip);
    effects.emplace_back(new CLevel(2));
    effects.emplace_back(new CPeakMeter(meterCreate));
    effects.emplace_back(new CBrickwallLimiter(limiterCreate));
    effects.emplace_back(new CSimpleCompressor(2));
    effects.emplace_back(new CSimpleDucker(2));
    effects.emplace_back(new CSimpleGate(2));
    effects.emplace_back(new CFileRecorder(recorderCreate));
    effects.emplace_back(new CSimpleBitCrusher(2));
    effects.emplace_back(new CSimpleWaveShaper(2));
    effects.emplace_back(new CEcho(CEcho::Create(2, 8000)));
    effects.emplace_back(new CMultiTapDelay(CMultiTapDelay::Create(2, 8, 5000)));
    effects.emplace_back(new CSimpleFDNReverb(2));
    effects.emplace_back(new CSimpleFrequencyShifter(2));
    effects.emplace_back(new CSimplePitchShifter(2));
    effects.emplace_back(new CSimpleHarmonizer(2));
    effects.emplace_back(new CSimpleHarmonizerMultiMono(2));
    effects.emplace_back(new CPitchBender(2));
    effects.emplace_back(new Filters::CSimpleChorus);
    effects.emplace_back(new Filters::CSimpleFlanger);
    effects.emplace_back(new Filters::CSimplePhaser);
    effects.emplace_back(new Filters::CSimpleTremolo);
    effects.emplace_back(new Filters::CSimpleAutoFilter);
    effects.emplace_back(new Filters::CRotator);
    effects.emplace_back(new Filters::CWarbleWah(2));

    // Every effect gets fresh variations, buffers and a fresh counter, so an allocation in one
    // cannot be blamed on the next.
    for (const std::unique_ptr<IFilter>& effect : effects)
    {
        IFilter& filter = *effect;
        filter.Init(48000.0, BlockConfig(n));
        CFilterPropertiesVariations variations;
        variations.InitDefaults(filter, 1);
        variations.ApplyTo(true);
        ProcessBlock io(n);
        CFilterProcessContext& context = io.context;
        // Requests analysis on every block, so effects that act on the request do so while
        // allocations are counted.
        context.analysisRequested = 1;
        const ParamInfos& params = filter.GetInputParamInfos();

        CAllocationCounter counter;
        for (int block = 0; block < 8; ++block)
        {
            // One sample lies beyond 1.0 and the other is negative, giving level-dependent effects
            // something to react to on both channels. They are rewritten each block because the
            // effects may share or change the buffers.
            io.buffers[0].GetSamplesForWrite()[5] = 1.5f;
            io.buffers[1].GetSamplesForWrite()[9] = -0.5f;
            context.variations = nullptr;
            if (block % 2 == 1)
            {
                // The end values go to the maximum on blocks 1 and 5 and to the minimum on 3 and
                // 7, so after the first ramp away from the defaults, each later one crosses the
                // whole range of every parameter.
                for (int i = 0; i < params.GetCount(); ++i)
                {
                    const auto* info = params.GetAt(i);
                    variations.GetEnd().GetParamValues().SetValue(i, block % 4 == 1 ? info->GetMax() : info->GetMin());
                    variations.GetEnd().GetDirtyFlags(0).GetAt(i)->SetDirty();
                }
                variations.ComputeRamps(n);
                context.variations = &variations;
            }
            filter.Process(context);
            if (context.variations)
                variations.ApplyTo(true);
            // Uses the same context, so on odd blocks the silent path is also given the
            // variations.
            filter.ProcessSilence(context);
            filter.UpdateOutputParams();
        }
        // The product name is added to the failure, since the loop would otherwise not tell which
        // effect allocated.
        EXPECT_EQ(counter.Count(), 0) << filter.GetProductInfo().GetName();
    }
}

// The LFO effects locked to a playing transport: sync switched on by ramps and start sets,
// tempo changes, and the output and curve refresh.
TEST(AudioThreadAllocation, TempoSyncedLFOEffectBlocksAllocateNothing)
{
    using namespace Velmo::Audio::DSP::Filters;
    constexpr int n = 64;
    std::vector<std::unique_ptr<IFilter>> effects;
    effects.emplace_back(new CSimpleChorus);
    effects.emplace_back(new CSimpleTremolo);
    effects.emplace_back(new CRotator);
    effects.emplace_back(new CWarbleWah(2));
    FilterTest::CFakeTransport transport;
    transport.playing = true;
    for (const std::unique_ptr<IFilter>& effect : effects)
    {
        IFilter& filter = *effect;
        filter.Init(48000.0, BlockConfig(n));
        CFilterPropertiesVariations variations;
        variations.InitDefaults(filter, 1);
        // Both ends get the same values, so sync is on from the first sample of a ramp and not
        // only at its end.
        for (CFilterProperties* set : {&variations.GetStart(), &variations.GetEnd()})
            for (int i = 0; i < filter.GetInputParamInfos().GetCount(); ++i)
            {
                const auto* info = filter.GetInputParamInfos().GetAt(i);
                // Switches on ("Sync", "Auto Mode", "Auto Type"), everything else at its maximum.
                set->GetParamValues().SetValue(i, info->GetMax());
                set->GetDirtyFlags(0).GetAt(i)->SetDirty();
            }
        ProcessBlock io(n);
        CFilterProcessContext& context = io.context;
        context.transport = &transport;
        CAllocationCounter counter;
        for (int block = 0; block < 8; ++block)
        {
            // Moves on by exactly one block, 0, 64, 128 and so on up to 448, so the effects see
            // continuous playback without jumps.
            transport.position = block * n;
            io.buffers[0].GetSamplesForWrite()[3] = 0.75f;
            variations.ComputeRamps(n);
            // Ramps are computed for every block but handed over only on odd ones, so locked
            // effects also run with no variations at all.
            context.variations = block % 2 == 1 ? &variations : nullptr;
            filter.Process(context);
            filter.UpdateOutputParams();
            filter.UpdateOutputObjects();
        }
        EXPECT_EQ(counter.Count(), 0) << filter.GetProductInfo().GetName();
    }
}

// Blocks that take a freshly loaded file, follow the transport, ramp trim and mix and convert
// the file's rate allocate nothing; decoding and frees happen on the worker.
TEST(AudioThreadAllocation, AudioPlayerBlocksAllocateNothing)
{
    using namespace PlayerTestSupport;
    constexpr int n = 64;
    Velmo::Tests::CTemporaryFolder folder;
    // The first rate equals the player's own, the second differs and forces a conversion. The
    // resampler check at the end confirms that both paths were really taken.
    for (const double rate : {48000.0, 44100.0})
    {
        const std::string path = folder.Path() + "/player.wav";
        // A rising ramp per channel, the second twice as steep as the first. Its highest sample is
        // 2 * 0.0001 * 3999 = 0.7998, so the file stays below full scale.
        ASSERT_TRUE(WriteWav(path, 2, 4000, rate, [](int c, int k) { return float(c + 1) * 0.0001f * float(k); }));
        CAudioPlayer player(2);
        player.Init(48000.0, PlayerConfig(n));
        CInputs inputs(player);
        inputs.Set(TogglePlay, 1.0).Set(Loop, 1.0).Set(Sync, 1.0).Path(path).Push(player);
        CFilterPropertiesVariations variations;
        variations.InitDefaults(player, 1);
        // Repeats the pushed Sync and Loop settings in both sets, so the variations used later
        // agree with them. The flags are then cleared, leaving Trim and Mix as the only parameters
        // marked as changed.
        for (CFilterProperties* set : {&variations.GetStart(), &variations.GetEnd()})
        {
            set->GetParamValues().SetValue(Sync, 1.0);
            set->GetParamValues().SetValue(Loop, 1.0);
            set->ClearDirtyFlags();
        }
        ProcessBlock io(n);
        CFilterProcessContext& context = io.context;
        CFakeTransport transport;
        transport.playing = true;
        context.transport = &transport;

        // Counting starts before the file is loaded, so the block that takes over the finished
        // load is measured too. Work on the loading thread does not count, as the counter follows
        // this thread only.
        CAllocationCounter counter;
        bool loaded = false;
        // Polls for up to 2000 blocks with a pause of at least a millisecond each, so a slow
        // machine gets two seconds or more before the test gives up.
        for (int block = 0; block < 2000 && !loaded; ++block)
        {
            player.Process(context);
            player.UpdateOutputParams();
            player.UpdateOutputObjects();
            // Anything other than 1.0 in the first secondary output is taken as the end of
            // loading. The outputs must be refreshed first, or this would read an old value.
            loaded = player.GetSecondaryOutputParamValues().GetValue(0) != 1.0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int block = 0; block < 8; ++block)
        {
            context.variations = nullptr;
            if (block % 2 == 1)
            {
                // Trim takes -1, -3, -5 and -7 while Mix takes 95, 85, 75 and 65, so both ramp
                // together on the odd blocks.
                variations.GetEnd().GetParamValues().SetValue(Trim, -1.0 * block);
                variations.GetEnd().GetParamValues().SetValue(Mix, 100.0 - 5.0 * block);
                variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(Trim)->SetDirty();
                variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(Mix)->SetDirty();
                variations.ComputeRamps(n);
                context.variations = &variations;
            }
            transport.position += n;
            player.Process(context);
            if (context.variations)
                variations.ApplyTo(true);
            player.ProcessSilence(context);
            // Set after processing, so the bypass asked for at block 5 is met by the Process call
            // of block 6 and lifted again after it.
            player.SetBypass(block == 5);
            player.UpdateOutputParams();
            player.UpdateOutputObjects();
        }
        EXPECT_EQ(counter.Count(), 0) << rate;
        EXPECT_TRUE(loaded);
        EXPECT_EQ(player.HasResampler(), rate != 48000.0);
        // Shows that playback really moved. A player that never started could also pass the
        // allocation check.
        EXPECT_GT(player.GetPosition(), 0);
    }
}

TEST(AudioThreadAllocation, BypassManagerFadesAndDelayLinesAllocateNothing)
{
    constexpr int n = 64;
    // A latency of 100 samples is longer than a 64-sample block, so delayed audio has to be
    // carried over from one block to another.
    LatentGain gain(StereoGain(), 100);
    gain.Init(48000.0, BlockConfig(n));
    CFilterBypassManager manager;
    manager.SetFadeTime(1.0);
    manager.Init(&gain, 48000.0, n);
    ProcessBlock io(n);
    CBufferMIDITarget midiIn(16), midiOut(16);
    midiIn.ReceiveEvent(CMIDIEvent());
    // Makes the event at the start of the block part of what GetEvents returns; the context keeps
    // a pointer to that view for the whole test.
    midiIn.SeekTo(n);
    CFilterProcessContext& context = io.context;
    context.midiInput = &midiIn.GetEvents();
    context.midiOutput = &midiOut;

    CAllocationCounter counter;
    // Active, fading out, bypassed, fading in, in blocks of full and partial length, with
    // silent blocks between.
    for (int block = 0; block < 24; ++block)
    {
        // Bypass goes on at blocks 2 and 14 and off at 8 and 20, leaving six blocks for each fade
        // and the state after it.
        if (block % 6 == 2)
            manager.SetBypass(block % 12 == 2);
        // Every third block is 32 samples instead of 64, so fades and delay lines also meet block
        // boundaries that do not line up.
        context.samplesCount = block % 3 == 0 ? n / 2 : n;
        io.buffers[0].GetSamplesForWrite()[3] = 0.25f;
        manager.Process(context);
        manager.ProcessSilence(context);
        // The result is not needed; the call is here so that the query is measured as well.
        manager.IsFullyBypassed();
        midiOut.Clear();
    }
    EXPECT_EQ(counter.Count(), 0);
}

TEST(AudioThreadAllocation, PluginInternalsBlocksAllocateNothing)
{
    constexpr int n = 64;
    Velmo::Tests::CTestStaticSettings settings;
    Velmo::Tests::FakeDSPCoreOptions options;
    options.inputString = true;
    options.outputString = true;
    options.secondaryOutputParams = 1;
    options.dspState = true;
    options.maxSlopes = {10.0};
    Velmo::Audio::Plugin::CAudioPluginConfiguration configuration;
    configuration.hasCpuMeter = true;
    // The core is passed on through the configuration and not deleted by the test.
    configuration.dspCore = new Velmo::Tests::CFakeDSPCore(options);
    Velmo::Audio::Plugin::CAudioPluginInternalsBase internals(configuration, &settings, "AAX");
    internals.SetConnected(true);
    internals.PrepareProcessing(48000.0, BlockConfig(n));

    ProcessBlock io(n);
    double value = 0.0;
    // Only the middle entry points at a value, so just that parameter can change. The loop
    // rewrites the value before each block and the pointer itself stays the same.
    const double* values[3] = {nullptr, &value, nullptr};
    // One block in the order the internals need. BeginBlock and EndBlock enclose the rest,
    // CollectInputChanges yields the variations for the processing step, and CommitInputChanges
    // follows once processing no longer reads them. State capture and output refresh come last.
    auto runBlock = [&](int block) {
        internals.BeginBlock();
        internals.UpdateMIDICaptures(n);
        // Every fourth block, starting with block 3, runs bypassed, so switching both ways recurs
        // throughout the loop.
        internals.GetBypassManager().SetBypass(block % 4 == 3);
        CFilterProcessContext context;
        context.inputs = &io.inputs;
        context.outputs = &io.outputs;
        context.samplesCount = n;
        context.variations = internals.CollectInputChanges(n, values);
        internals.GetBypassManager().Process(context);
        internals.EndProcess(n);
        internals.CommitInputChanges();
        internals.CaptureDSPState();
        internals.RefreshOutputsIfDue();
        internals.EndBlock(n);
    };
    // Runs once before counting, so work belonging to the very first block is not held against the
    // steady state.
    runBlock(0);

    // Values stored on this thread outside the blocks (the stores allocate; the blocks that
    // take them must not).
    internals.GetInputStrings()[0].SetValue("changed");
    CAllocationCounter counter;
    for (int block = 1; block < 40; ++block)
    {
        // A new value for each block, 0.01 up to 0.39, so no block passes without an input change.
        value = 0.01 * block;
        runBlock(block);
    }
    EXPECT_EQ(counter.Count(), 0);
}

TEST(AudioThreadAllocation, PluginObjectBlockAllocatesNothing)
{
    constexpr int n = 64;
    Velmo::Tests::CTestStaticSettings settings;
    Velmo::Tests::FakeDSPCoreOptions options;
    options.outputString = true;
    options.dspState = true;
    Velmo::Audio::Plugin::CAudioPluginConfiguration configuration;
    configuration.dspCore = new Velmo::Tests::CFakeDSPCore(options);
    Velmo::Audio::Plugin::CAudioPluginFromCore plugin(
        new Velmo::Audio::Plugin::CAudioPluginInternalsBase(configuration, &settings, "SelfBuiltin"));
    Velmo::Audio::Plugin::IAudioProcessor& processor = *plugin.GetAudioProcessor();
    // Initialize fixes the rate and block size and StartProcessing follows it; both must come
    // before the first Process call.
    processor.Initialize(48000.0, BlockConfig(n));
    processor.StartProcessing();

    // One host output for the core's two: the second goes to the scratch buffer.
    ProcessBlock io(n, 1);
    io.buffers[0].GetSamplesForWrite()[5] = 0.5f;
    CBufferMIDITarget hostMIDI(16), midiOut(64);
    hostMIDI.ReceiveEvent(CMIDIEvent());
    hostMIDI.SeekTo(n);
    CFilterProcessContext& context = io.context;
    context.midiInput = &hostMIDI.GetEvents();
    context.midiOutput = &midiOut;
    // A first block outside the count, processed before the buffered event and the parameter
    // change exist, so both are left for the counted blocks.
    processor.Process(context);

    // Buffered events are merged with the host's in the block that takes them.
    CMIDIEvent buffered;
    // Time 3 lies inside the 64-sample block, so the first counted block has this event to merge
    // with the one from the host.
    buffered.SetTime(3.0);
    plugin.GetInternals()->GetMIDIInputBuffer().ReceiveEvent(buffered);
    processor.SetParamValue(1, 0.25);
    CAllocationCounter counter;
    // Enough blocks for the output clock to come due.
    for (int block = 0; block < 40; ++block)
    {
        processor.Process(context);
        // Emptied after every block. Forty blocks would otherwise pile events into a buffer of 64
        // places, and once full it would drop them instead of exercising the write.
        midiOut.Clear();
    }
    EXPECT_EQ(counter.Count(), 0);
}

#include "../PluginHost/FakeAudioPlugin.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"

TEST(AudioThreadAllocation, OversampledPluginBlocksAllocateNothing)
{
    constexpr int n = 64;
    // Takes the newly created plug-in; the test keeps no pointer to it and does not delete it.
    Velmo::Audio::PluginHost::CAudioPluginWrapper wrapper(new Velmo::Tests::CFakeAudioPlugin(), 2.0, 1);
    Velmo::Audio::Plugin::IAudioProcessor& processor = *wrapper.GetAudioProcessor();
    Velmo::Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = n;
    processor.Initialize(48000.0, setup);

    ProcessBlock io(n);
    CBufferMIDITarget midiIn(8);
    CBufferMIDITarget midiOut(64);
    CMIDIEvent event;
    event.SetSize(3);
    event.SetTime(5.0);
    midiIn.ReceiveEvent(event);
    Velmo::Tests::CFakeTransport transport;
    CFilterProcessContext& context = io.context;
    context.midiInput = &midiIn.GetEvents();
    context.midiOutput = &midiOut;
    context.transport = &transport;
    // An uncounted first block, as in the plug-in object test, so that the loop measures repeated
    // processing.
    processor.Process(context);

    CAllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        // The written sample moves from index 0 to 19, so the input differs from block to block
        // and stays within the 64 samples.
        io.buffers[0].GetSamplesForWrite()[block] = 0.5f;
        processor.Process(context);
        midiOut.Clear();
    }
    EXPECT_EQ(counter.Count(), 0);
}

// Installing new engine sets (with their crossfade), background tails, channels on the pool
// and parameter ramps: none of it allocates on the audio thread.
TEST(AudioThreadAllocation, ConvolverBlocksAllocateNothing)
{
    using namespace ConvolverTestSupport;
    constexpr int n = 256;
    CConvolver convolver(2);
    InitAndSettle(convolver, 48000.0, n);
    // Long enough to need background tails: 60000 samples span more than 234 blocks of 256.
    std::vector<float> ir(60000);
    // A repeating pattern of thirteen levels between -0.006 and 0.006, centred on zero, so the
    // response has no constant offset and stays small despite its length.
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = 0.001f * float((i * 7919) % 13) - 0.006f;
    ProcessBlock io(n);
    CFilterPropertiesVariations variations;
    variations.InitDefaults(convolver, 1);
    variations.GetEnd().GetParamValues().SetValue(0, 80.0);
    variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    // The ramp is computed once, outside the count, and reused at block 7 of both rounds.
    variations.ComputeRamps(n);
    for (int round = 0; round < 2; ++round)
    {
        // Loading and waiting happen before the counter of the round exists, so allocations for
        // preparing the response are left out. The second round repeats the load with 90 instead
        // of 100, replacing an engine set that is already in use.
        SetIR(convolver, MakeIR({ir, ir}, 44100.0), {100.0 - 10.0 * round});
        ASSERT_TRUE(WaitForGeneration(convolver, 2 + round));
        CAllocationCounter counter;
        // The set that the block-7 change prepares is installed whenever the worker has it
        // ready (late on a busy machine): its crossfade is run to its end too.
        for (int block = 0; block < 300 || (convolver.IsCrossfading() && block < 3000); ++block)
        {
            // Handed over for a single block; at other times the pointer is null, so the silent
            // call after the loop runs without variations.
            io.context.variations = block == 7 ? &variations : nullptr;
            convolver.Process(io.context);
        }
        convolver.ProcessSilence(io.context);
        EXPECT_EQ(counter.Count(), 0) << round;
        // Tells a finished fade apart from a loop that merely ran into its upper limit.
        EXPECT_FALSE(convolver.IsCrossfading());
    }
}

#endif // VELMO_ALLOCATION_HOOK
