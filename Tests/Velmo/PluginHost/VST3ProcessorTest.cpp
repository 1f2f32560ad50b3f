// The VST 3 audio processor against the test plug-in: bus-arrangement discovery, bus
// activation, sub-blocked processing with parameter changes at their offsets, MIDI to events
// and back (with system-exclusive assembly), MIDI mapping and program changes, the process
// context, latency and tail, bypass, the idle and update ticks run by the test, and a block
// without allocation. Also the event and process-context translations on their own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "../GUI/Win32TestHelpers.h"
#include "ProcessorNoise.h"
#include "Support/AllocationCounter.h"
#include "Support/MIDIEvents.h"
#include "Support/ManualTimerProvider.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Events.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "VST3TestModules.h"
#include "Platform/VST3/ForeignCalls.h"

// Most tests here drive one CVST3AudioProcessor through the fixture and judge it by three things:
// the samples left in the output channels, the state of the model, and the text log that the test
// plug-in keeps of the calls it gets. A usual run sets the module's switches, loads, initializes,
// clears the log, runs a block and counts matching log lines. Count accepts the beginning of a
// line, so "pc 300" covers changes of that parameter at every offset and value. Time passes only
// when a test advances the manual tick provider, and work posted to the update thread runs when
// the test pumps messages. The two VST3Events tests need neither plug-in nor fixture.
VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VelmoExt::VST3Plugin::VST3Utils;
using Audio::MIDI::CBufferMIDITarget;
using Audio::MIDI::CMIDIEvent;
using Audio::VST3Host::CVST3AudioProcessor;
using Audio::VST3Host::CVST3PluginAdapter;

// Channels of samples with stream views.
struct CChannels
{
    // The views point into the inner vectors of data, so those must not be resized after
    // construction. The members are built in declaration order, which is why data comes first;
    // streams goes last and is therefore destroyed before the samples it looks at.
    CChannels(int count, int length, float value = 0.f)
        : data(size_t(count), std::vector<float>(size_t(length), value)), views(new Audio::DSP::CAudioStream[size_t(count)])
    {
        for (int c = 0; c < count; ++c)
            views[c] = Audio::DSP::CAudioStream(data[size_t(c)].data(), length, 0, 1, false);
        streams = std::make_unique<Audio::DSP::CAudioStreams>(count, views, true);
    }
    std::vector<std::vector<float>> data;
    // CChannels has no delete for this array; it is handed to CAudioStreams together with a true
    // flag.
    Audio::DSP::CAudioStream* views;
    std::unique_ptr<Audio::DSP::CAudioStreams> streams;
};

// A fixed playing and looping position whose values must agree with each other: at 120 BPM and 48
// kHz a quarter note is 24000 samples, so sample 48000 is 1 second and 2 quarters, inside the
// first 4/4 bar. The loop covers the second bar, quarters 4 to 8.
class CTransport : public virtual Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return 120.0; }
    int GetTimeSignatureNumerator() const override { return 4; }
    int GetTimeSignatureDenominator() const override { return 4; }
    bool IsPlaying() const override { return true; }
    bool IsLooping() const override { return true; }
    bool IsRecording() const override { return false; }
    int64_t GetPositionInSamples() const override { return 48000; }
    double GetPositionInSeconds() const override { return 1.0; }
    double GetSongPositionInQuarters() const override { return 2.0; }
    double GetBarStartInQuarters() const override { return 0.0; }
    double GetLoopStartInQuarters() const override { return 4.0; }
    double GetLoopEndInQuarters() const override { return 8.0; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0.0; }
};

TEST(VST3Events, ChannelMessagesTranslateBothWays)
{
    Event out{};
    // 0x93 is a note on with the zero-based channel 3 in its low four bits.
    ASSERT_TRUE(ToVST3Event(MidiEvent({0x93, 60, 0}, 5), out));
    EXPECT_EQ(out.type, Event::kNoteOffEvent) << "a note on with velocity 0 ends the note";
    EXPECT_EQ(out.noteOff.channel, 3);
    EXPECT_EQ(out.noteOff.velocity, 0.f);
    EXPECT_EQ(out.sampleOffset, 5);
    // A program change has a single data byte, so two bytes make a complete message here, unlike
    // the pitch bend below.
    ASSERT_TRUE(ToVST3Event(MidiEvent({0xC1, 9}, 0), out));
    EXPECT_EQ(out.type, Event::kLegacyMIDICCOutEvent);
    EXPECT_EQ(out.midiCCOut.controlNumber, kCtrlProgramChange);
    EXPECT_EQ(out.midiCCOut.value, 9);
    EXPECT_FALSE(ToVST3Event(MidiEvent({0xE0, 0}, 0), out)) << "a pitch bend needs both data bytes";
    // 0xF8 is the MIDI timing clock, a system message without a channel, and is refused.
    EXPECT_FALSE(ToVST3Event(MidiEvent({0xF8}, 0), out));

    struct Case
    {
        float velocity;
        int expected;
    };
    // Velocity is scaled by 127 and rounded: 0.5 gives 63.5 and so 64. Values outside 0 to 1 are
    // clamped, and NaN, which fails every ordered comparison, has to end up as 0 too.
    for (const Case& c : {Case{1.f, 127}, Case{0.5f, 64}, Case{0.f, 0}, Case{2.f, 127}, Case{-1.f, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}})
    {
        Event note{};
        note.type = Event::kNoteOnEvent;
        note.noteOn.channel = 2;
        note.noteOn.pitch = 200;
        note.noteOn.velocity = c.velocity;
        CMIDIEvent back;
        ASSERT_TRUE(FromVST3Event(note, back));
        EXPECT_EQ(back.bytes[0], 0x92);
        EXPECT_EQ(back.bytes[1], 127) << "pitch clamped";
        EXPECT_EQ(back.bytes[2], c.expected) << c.velocity;
    }
    Event high{};
    high.type = Event::kLegacyMIDICCOutEvent;
    // The fields are controller number, channel, value and second value. For a pitch bend these
    // last two are the low and high data bytes, so 64 belongs in bytes[2]. Channels count from 0,
    // which makes 16 the first one out of range.
    high.midiCCOut = {kPitchBend, 16, 0, 64};
    CMIDIEvent bend;
    ASSERT_TRUE(FromVST3Event(high, bend));
    EXPECT_EQ(bend.bytes[0], 0xE0) << "channel 16 and above arrive on channel 1";
    EXPECT_EQ(bend.bytes[2], 64);
    // 140 lies beyond the controller numbers VST 3 defines, so there is no MIDI message to make of
    // it.
    high.midiCCOut.controlNumber = 140;
    EXPECT_FALSE(FromVST3Event(high, bend));
}

TEST(VST3Events, ProcessContextAdvancesByTempoAndSignature)
{
    ProcessContext context{};
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state = ProcessContext::kPlaying;
    // 24000 samples at 48 kHz are 0.5 seconds: one quarter note at 120 BPM and 500000000
    // nanoseconds of system time.
    AdvanceProcessContext(context, 24000);
    EXPECT_DOUBLE_EQ(context.projectTimeMusic, 1.0);
    EXPECT_EQ(context.projectTimeSamples, 24000);
    EXPECT_EQ(context.systemTime, 500000000);

    // The copy keeps the sample position and system time but starts again at quarter 0. With a
    // denominator of 8 the expected step for the same 24000 samples is an eighth note, 0.5
    // quarters.
    ProcessContext sixEight = context;
    sixEight.projectTimeMusic = 0.0;
    sixEight.barPositionMusic = 0.0;
    sixEight.timeSigNumerator = 6;
    sixEight.timeSigDenominator = 8;
    AdvanceProcessContext(sixEight, 24000);
    EXPECT_DOUBLE_EQ(sixEight.projectTimeMusic, 0.5);
    // Six more steps bring the total to 7 x 0.5 = 3.5 quarters. That crosses one bar line, so the
    // bar position moves from 0 to 3.0.
    for (int i = 0; i < 6; ++i)
        AdvanceProcessContext(sixEight, 24000);
    EXPECT_DOUBLE_EQ(sixEight.projectTimeMusic, 3.5);
    EXPECT_DOUBLE_EQ(sixEight.barPositionMusic, 3.0) << "a 6/8 bar is 3 quarter notes";

    // Without kPlaying in the state the project position stands still, while the system time goes
    // on.
    ProcessContext stopped{};
    stopped.sampleRate = 48000.0;
    stopped.tempo = 120.0;
    AdvanceProcessContext(stopped, 24000);
    EXPECT_EQ(stopped.projectTimeSamples, 0);
    // An advance by no samples must add nothing to the system time either.
    AdvanceProcessContext(stopped, 0);
    EXPECT_EQ(stopped.systemTime, 500000000);
}

// Owns the plug-in module, the manual clock and the adapter for one test. Load is separate from
// SetUp because the module's switches, such as accept mode or side chain, have to be set before
// the plug-in is loaded.
class VST3Processor : public ::testing::Test
{
protected:
    // The provider is installed before Load creates a processor, so that its idle and update ticks
    // come from the manual clock.
    void SetUp() override { CVST3AudioProcessor::SetTickProviderForTests(&ticks); }
    void TearDown() override
    {
        // The adapter, and the processor with it, goes first, while the tick provider is still
        // installed. Afterwards the provider is cleared, since ticks dies with the fixture.
        adapter.reset();
        CVST3AudioProcessor::SetTickProviderForTests(nullptr);
    }
    // A failed ASSERT leaves just this helper, not the calling test, so processor then keeps its
    // earlier value.
    void Load()
    {
        adapter = Audio::VST3Host::LoadVST3Plugin(module.path.c_str(), VST3EffectClass);
        ASSERT_NE(adapter, nullptr);
        processor = &adapter->GetVST3Processor();
    }
    // The -1 defaults ask for no particular configuration or input count. A maxBlock of 0 names no
    // limit; the tests that use it see sub-blocks of 1024 samples.
    void Initialize(int maxBlock, int configuration = -1, int inputs = -1)
    {
        Audio::Plugin::ProcessingSetup setup;
        setup.maxBlockSize = maxBlock;
        setup.ioConfigurationIndex = configuration;
        setup.inputsCount = inputs;
        processor->Initialize(48000.0, setup);
    }
    void Run(CChannels& in, CChannels& out, int n, CBufferMIDITarget* midiIn = nullptr,
             Audio::MIDI::IMIDITarget* midiOut = nullptr, const Audio::DSP::ITransportInfo* transport = nullptr)
    {
        ProcessBlock(*processor, in.streams.get(), out.streams.get(), n, midiIn, midiOut, transport);
    }

    // Declared before the adapter, so it is destroyed after it and the plug-in's module outlasts
    // the objects made from it.
    CVST3TestModule module{"VST3TestEffect"};
    CManualTimerProvider ticks;
    std::unique_ptr<CVST3PluginAdapter> adapter;
    // Borrowed from the adapter and dangling after adapter.reset() until the next Load.
    CVST3AudioProcessor* processor = nullptr;
};

TEST_F(VST3Processor, WithoutPluginInterfacesNothingIsCalledOrWritten)
{
    CVST3AudioProcessor empty(nullptr, nullptr, nullptr);
    EXPECT_EQ(empty.GetParams().GetCount(), 0);
    EXPECT_EQ(empty.GetConfigurationsCount(), 1);
    EXPECT_EQ(empty.GetLatency(), 0);
    EXPECT_EQ(empty.GetTailSize(), 0);
    Audio::Plugin::ProcessingSetup setup;
    empty.Initialize(48000.0, setup);
    EXPECT_TRUE(empty.IsInitialized());
    CChannels in(2, 32, 1.f);
    // The value 7 marks untouched output: it must survive here, whereas a loaded processor that is
    // not yet set up has to overwrite it with silence.
    CChannels out(2, 32, 7.f);
    Audio::Plugin::ProcessContext context;
    context.inputs = in.streams.get();
    context.outputs = out.streams.get();
    context.samplesCount = 32;
    empty.Process(context);
    EXPECT_EQ(out.data[1][31], 7.f) << "the outputs stay as they were";
    empty.SetBypass(true);
    EXPECT_TRUE(empty.IsBypassed());
}

TEST_F(VST3Processor, BlocksBeforeTheSetUpAreSilentAndNeverReachThePlugin)
{
    Load();
    // Loading already makes the plug-in log calls, so the log is emptied before the block that is
    // to be checked.
    module.Clear();
    CChannels in(2, 32, 1.f);
    CChannels out(2, 32, 7.f);
    Run(in, out, 32);
    EXPECT_EQ(module.Count("process"), 0u) << "not active yet";
    EXPECT_EQ(out.data[0][0], 0.f);
    EXPECT_EQ(out.data[1][31], 0.f);
    Initialize(32);
    Run(in, out, 32);
    EXPECT_EQ(module.Count("process"), 1u);
}

TEST_F(VST3Processor, ConfigurationsAreTheOnesThePluginAccepts)
{
    Load();
    EXPECT_EQ(processor->GetConfigurationsCount(), 1) << "stereo only";
    const auto& main = processor->GetProcessInfo();
    EXPECT_EQ(main.GetInputs().GetCount(), 2);
    EXPECT_EQ(main.GetOutputs().GetCount(), 2);
    // The arrangements are found during loading, so a new accept mode needs a fresh adapter, and
    // the old one is let go first.
    adapter.reset();

    module.SetAcceptMode(1);
    Load();
    ASSERT_EQ(processor->GetConfigurationsCount(), 3);
    const auto& configurations = processor->GetProcessInfo().GetIOConfigurations();
    EXPECT_EQ(configurations.GetAt(0)->GetInputs().GetCount(), 2);
    EXPECT_EQ(configurations.GetAt(1)->GetInputs().GetCount(), 1);
    EXPECT_EQ(configurations.GetAt(1)->GetOutputs().GetCount(), 1);
    EXPECT_EQ(configurations.GetAt(2)->GetInputs().GetCount(), 1);
    EXPECT_EQ(configurations.GetAt(2)->GetOutputs().GetCount(), 2);
    // 0x80000 is bit 19, the mono speaker of VST 3.
    EXPECT_EQ(processor->GetArrangements(1)[0], 0x80000u);

    // Initializing with the mono one arranges and activates the buses for it.
    module.Clear();
    Initialize(64, 1);
    EXPECT_EQ(processor->GetInputChannelsTotal(), 1);
    EXPECT_EQ(processor->GetOutputChannelsTotal(), 1);
    // The numbers are media type, direction, bus index and state: audio, input, bus 0, on.
    EXPECT_EQ(module.Count("activateBus 0 0 0 1"), 1u);
    EXPECT_EQ(module.Count("setupProcessing mode=0 max=64 rate=48000"), 1u);
    EXPECT_EQ(module.Count("setProcessing 1"), 1u);
}

TEST_F(VST3Processor, SideChainIsDeactivatedWhenTwoInputChannelsAreWanted)
{
    module.SetSideChain(true);
    module.SetAcceptMode(2);
    Load();
    int withSideChain = -1;
    const auto& configurations = processor->GetProcessInfo().GetIOConfigurations();
    // Stops at the first configuration with two input buses whose main bus is stereo; the index
    // stays -1 if there is none, which the assertion below catches.
    for (int i = 0; i < configurations.GetCount() && withSideChain < 0; ++i)
        if (configurations.GetAt(i)->GetInputBuses().GetCount() == 2 &&
            configurations.GetAt(i)->GetInputBuses().GetAt(0)->GetChannelsCount() == 2)
            withSideChain = i;
    ASSERT_GE(withSideChain, 0);
    module.Clear();
    // Two wanted channels are already supplied by the main bus, so bus 1 is switched off.
    Initialize(64, withSideChain, 2);
    EXPECT_EQ(module.Count("activateBus 0 0 0 1"), 1u);
    EXPECT_EQ(module.Count("activateBus 0 0 1 0"), 1u);
    module.Clear();
    // The same configuration without a channel limit must switch bus 1 on again, so a second
    // Initialize may not keep the earlier activation.
    Initialize(64, withSideChain, -1);
    EXPECT_EQ(module.Count("activateBus 0 0 1 1"), 1u);
}

TEST_F(VST3Processor, SubBlocksCarryParameterChangesAtTheirOffsets)
{
    // With two event input buses the mapping could be asked for on either; the count below holds
    // it to a single question for bus 0.
    module.SetEventInputs(2);
    Load();
    Initialize(0);
    CChannels in(2, 4096, 0.5f);
    CChannels out(2, 4096);
    CBufferMIDITarget midi(16);
    midi.ReceiveEvent(MidiEvent({0xB0, 7, 127}, 1500));      // CC 7 -> Gain
    midi.ReceiveEvent(MidiEvent({0xE0, 0, 64}, 2048));       // centred pitch bend -> Hidden
    midi.ReceiveEvent(MidiEvent({0xC0, 3}, 3000));           // program 3 of 7
    midi.ReceiveEvent(MidiEvent({0xC1, 3}, 3001));           // no program parameter on channel 2
    midi.ReceiveEvent(MidiEvent({0xC0, 8}, 3002));           // beyond the step count
    module.Clear();
    Run(in, out, 4096, &midi);
    EXPECT_EQ(module.Count("process n=1024 ins=1 outs=1"), 4u);
    // Offsets are relative to the sub-block: 1500 - 1024 = 476 in the second one, and 3000 - 2048
    // = 952 in the third. Controller value 127 becomes the normalized 1.0.
    EXPECT_EQ(module.Count("pc 100 @476 1.0000"), 1u);
    EXPECT_EQ(module.Count("mapping bus=0 ch=0 cc=7"), 1u) << "asked once for two event inputs";
    // Data bytes 0 and 64 form 64 x 128 = 8192, the middle of the 14-bit range. Sample 2048 is the
    // first of the third sub-block, hence offset 0.
    EXPECT_EQ(module.Count("pc 102 @0 0.5000"), 1u);
    // Program 3 of 7 steps is 3 / 7 = 0.4286.
    EXPECT_EQ(module.Count("pc 300 @952 0.4286"), 1u);
    // The shorter text also matches other offsets and values, so this proves that the events at
    // 3001 and 3002 sent nothing.
    EXPECT_EQ(module.Count("pc 300"), 1u);
    // Gain 0.5 (x1) until the change, then x2 from the next sub-block's start.
    EXPECT_FLOAT_EQ(out.data[0][100], 0.5f);
    EXPECT_FLOAT_EQ(out.data[1][2100], 1.0f);
}

TEST_F(VST3Processor, ValuesSetOnTheModelReachThePluginAtTheNextBlock)
{
    Load();
    Initialize(256);
    CChannels in(2, 256, 1.f);
    CChannels out(2, 256);
    auto& params = processor->GetParams();
    ASSERT_EQ(params.GetCount(), 4) << "up to the bypass, the last automatable parameter";
    // The model holds plain values and the plug-in normalized ones: Gain runs from 0 to 2, so 1.5
    // becomes 0.75.
    params.GetAt(0)->SetValue(1.5);
    EXPECT_EQ(module.Count("controller.set 100 0.7500"), 1u) << "set on the update thread at once";
    module.Clear();
    Run(in, out, 256);
    EXPECT_EQ(module.Count("pc 100 @0 0.7500"), 1u);
    EXPECT_FLOAT_EQ(out.data[1][10], 1.5f);
    module.Clear();
    Run(in, out, 256);
    EXPECT_EQ(module.Count("pc "), 0u) << "sent once";

    // The plug-in's output changes come back to the model.
    module.SetOutputParam(101, 2.0 / 3.0, 5);
    Run(in, out, 256);
    // Parameter 101 has three steps, so the normalized 2/3 comes back as the plain value 2.
    EXPECT_DOUBLE_EQ(params.GetAt(1)->GetValue(), 2.0);
}

TEST_F(VST3Processor, MidiBecomesEventsAndComesBack)
{
    module.SetEcho(true);
    Load();
    Initialize(128);
    CChannels in(2, 128);
    CChannels out(2, 128);
    CBufferMIDITarget midi(16);
    midi.ReceiveEvent(MidiEvent({0x90, 60, 127}, 10));
    midi.ReceiveEvent(MidiEvent({0xF0, 0x7E, 0x01, 0x02}, 20));
    midi.ReceiveEvent(MidiEvent({0x03, 0x04, 0x05, 0x06}, 21));
    midi.ReceiveEvent(MidiEvent({0xF0, 0x11, 0x12}, 22)); // restarts the message
    midi.ReceiveEvent(MidiEvent({0x13, 0xF7}, 23));
    CBufferMIDITarget back(64);
    module.Clear();
    Run(in, out, 128, &midi, &back);
    EXPECT_EQ(module.Count("ev noteon @10 ch=0 pitch=60 vel=1.000"), 1u);
    // The first message has no 0xF7 yet when a new 0xF0 arrives, so its bytes are dropped. The
    // assembled one carries the offset of its last piece, 23.
    EXPECT_EQ(module.Count("ev data @23 F0111213F7"), 1u);
    EXPECT_EQ(module.Count("ev data"), 1u);
    back.SeekTo(-1.0);
    const auto& events = back.GetEvents();
    ASSERT_EQ(events.GetCount(), 3) << "the note and the message in two 4-byte pieces";
    EXPECT_EQ(events.GetAt(0)->GetBytes()[0], 0x90);
    EXPECT_EQ(events.GetAt(0)->GetBytes()[2], 127);
    EXPECT_EQ(events.GetAt(0)->GetTime(), 10.0);
    EXPECT_EQ(events.GetAt(1)->GetBytes()[0], 0xF0);
    // Five bytes split into 4 + 1, so the second piece holds just the closing 0xF7 and zeros.
    EXPECT_EQ(events.GetAt(2)->GetBytes()[0], 0xF7);
    EXPECT_EQ(events.GetAt(2)->GetBytes()[1], 0);
}

TEST_F(VST3Processor, ProcessContextFollowsTheTransport)
{
    Load();
    Initialize(0);
    CChannels in(2, 2048);
    CChannels out(2, 2048);
    CTransport transport;
    Run(in, out, 2048, nullptr, nullptr, &transport);
    ProcessContext seen{};
    // The last context seen belongs to the second of two 1024-sample sub-blocks, so it shows
    // whether the position was advanced between them.
    ASSERT_TRUE(module.LastContext(seen));
    EXPECT_EQ(seen.sampleRate, 48000.0);
    EXPECT_EQ(seen.projectTimeSamples, 48000 + 1024) << "the second sub-block";
    EXPECT_DOUBLE_EQ(seen.projectTimeMusic, 2.0 + 1024.0 / 24000.0);
    EXPECT_EQ(seen.tempo, 120.0);
    EXPECT_EQ(seen.timeSigNumerator, 4);
    EXPECT_EQ(seen.cycleStartMusic, 4.0);
    EXPECT_EQ(seen.cycleEndMusic, 8.0);
    const uint32 wanted = ProcessContext::kPlaying | ProcessContext::kCycleActive | ProcessContext::kCycleValid |
                          ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                          ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid |
                          ProcessContext::kSystemTimeValid;
    // Compared as a whole, so an extra flag, for instance for recording or SMPTE, fails as well as
    // a missing one.
    EXPECT_EQ(seen.state, wanted);
}

TEST_F(VST3Processor, LatencyTailAndBypassThroughTheParameter)
{
    module.SetLatency(7);
    module.SetTail(kInfiniteTail);
    Load();
    EXPECT_EQ(processor->GetLatency(), 7);
    EXPECT_EQ(processor->GetTailSize(), -1);
    // Changed after loading, which shows that the tail is not a value remembered from the load.
    module.SetTail(100);
    EXPECT_EQ(processor->GetTailSize(), 100);
    ASSERT_GE(processor->GetBypassParamIndex(), 0);

    Initialize(64);
    int changes = 0;
    struct CCounter : Core::ICommand
    {
        explicit CCounter(int& count) : count(count) {}
        void Execute() override { ++count; }
        int& count;
    } counter(changes);
    processor->GetBypassChangedEvent().AddListener(counter);
    module.Clear();
    processor->SetBypass(true);
    EXPECT_TRUE(processor->IsBypassed());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(module.Count("controller.set 200 1.0000"), 1u);
    CChannels in(2, 64, 0.25f);
    CChannels out(2, 64);
    Run(in, out, 64);
    EXPECT_EQ(module.Count("process n=64"), 1u) << "the plug-in bypasses itself";
    EXPECT_EQ(module.Count("pc 200 @0 1.0000"), 1u);
    EXPECT_FLOAT_EQ(out.data[0][3], 0.25f);

    // The plug-in's own bypass edit reaches the processor's flag.
    module.Edit(200, 0.0);
    EXPECT_FALSE(processor->IsBypassed());
    EXPECT_EQ(changes, 2);
    // The counter lives on this stack frame while the processor lives until TearDown, so it has to
    // be removed before the test returns.
    processor->GetBypassChangedEvent().RemoveListener(counter);
}

TEST_F(VST3Processor, BypassWithoutParameterDelaysByTheLatency)
{
    module.SetNoBypassParam(true);
    module.SetLatency(3);
    Load();
    ASSERT_EQ(processor->GetBypassParamIndex(), -1);
    Initialize(16);
    CChannels in(2, 16);
    CChannels out(2, 16);
    // The ramp starts at 1, so that a 0 in the output can only be the delay's silence and not the
    // first input sample.
    for (int i = 0; i < 16; ++i)
        in.data[0][size_t(i)] = in.data[1][size_t(i)] = float(i + 1);
    CBufferMIDITarget midi(4);
    midi.ReceiveEvent(MidiEvent({0x90, 60, 100}, 2));
    CBufferMIDITarget back(4);
    processor->SetBypass(true);
    module.Clear();
    Run(in, out, 16, &midi, &back);
    EXPECT_EQ(module.Count("process"), 0u) << "nothing for the plug-in while it is bypassed";
    EXPECT_EQ(out.data[0][0], 0.f);
    EXPECT_EQ(out.data[0][3], 1.f) << "the input, three samples late";
    // Sample 15 minus the latency of 3 is input index 12, whose value is 13.
    EXPECT_EQ(out.data[1][15], 13.f);
    back.SeekTo(-1.0);
    EXPECT_EQ(back.GetEvents().GetCount(), 1) << "MIDI passes through";

    // A parameter change still reaches the plug-in, in a call without samples.
    processor->GetParams().GetAt(0)->SetValue(2.0);
    Run(in, out, 16);
    EXPECT_EQ(module.Count("process n=0"), 1u);
    EXPECT_EQ(module.Count("pc 100 @0 1.0000"), 1u);
}

TEST_F(VST3Processor, IdleTicksDeliverChangesOnceProcessingHasStopped)
{
    Load();
    Initialize(64);
    CChannels in(2, 64);
    CChannels out(2, 64);
    Run(in, out, 64);
    // The first tick sees the block; nine ticks without one are not enough, the tenth is.
    ticks.Advance(10 * CVST3AudioProcessor::IdlePeriodMs);
    EXPECT_FALSE(processor->IsProcessingStopped());
    ticks.Advance(CVST3AudioProcessor::IdlePeriodMs);
    EXPECT_TRUE(processor->IsProcessingStopped()) << "at the tenth idle tick in a row";

    module.Clear();
    processor->GetParams().GetAt(0)->SetValue(0.5);
    // Once processing has stopped, a single tick is enough to deliver the pending change, as 0.5 /
    // 2 = 0.25 in a call without samples.
    ticks.Advance(CVST3AudioProcessor::IdlePeriodMs);
    EXPECT_EQ(module.Count("process n=0"), 1u);
    EXPECT_EQ(module.Count("pc 100 @0 0.2500"), 1u);
    ticks.Advance(CVST3AudioProcessor::IdlePeriodMs);
    EXPECT_EQ(module.Count("process n=0"), 1u) << "nothing more to deliver";

    // A block restarts normal processing.
    Run(in, out, 64);
    EXPECT_FALSE(processor->IsProcessingStopped());
}

TEST_F(VST3Processor, ValuesSetOnAnotherThreadReachTheControllerOnTheUpdateThread)
{
    Load();
    Initialize(64);
    std::thread other([this] { processor->GetParams().GetAt(0)->SetValue(2.0); });
    // Joining first makes sure SetValue has finished, so the zero count below is not just a matter
    // of timing.
    other.join();
    EXPECT_EQ(module.Count("controller.set "), 0u) << "not from the other thread";
    CChannels in(2, 64, 1.f);
    CChannels out(2, 64);
    Run(in, out, 64);
    EXPECT_EQ(module.Count("pc 100 @0 1.0000"), 1u) << "the processor already has it";
    // The tick merely posts the request; the controller call happens in PumpMessages, on the
    // thread that pumps.
    ticks.Advance(CVST3AudioProcessor::UpdatePeriodMs);
    EXPECT_EQ(module.Count("controller.set "), 0u) << "posted, not yet run";
    PumpMessages();
    EXPECT_EQ(module.Count("controller.set 100 1.0000"), 1u);
    EXPECT_EQ(module.LastSetThread(), std::hash<std::thread::id>()(std::this_thread::get_id()));
    ticks.Advance(CVST3AudioProcessor::UpdatePeriodMs);
    PumpMessages();
    EXPECT_EQ(module.Count("controller.set "), 1u) << "one request, one update";

    // A change the plug-in reports from a block on the audio thread: the controller and the
    // listeners learn it on the update thread.
    struct CThreadCheck : Core::ICommand
    {
        void Execute() override { thread = std::this_thread::get_id(); }
        std::thread::id thread;
    } listener;
    processor->GetParams().GetAt(1)->GetValueChangedEvent().AddListener(listener);
    module.SetOutputParam(101, 1.0 / 3.0, 0);
    std::thread audio([&] { Run(in, out, 64); });
    audio.join();
    EXPECT_EQ(module.Count("controller.set 101"), 0u);
    // A default-constructed id stands for no thread, so this tells that Execute has not run yet.
    EXPECT_EQ(listener.thread, std::thread::id());
    ticks.Advance(CVST3AudioProcessor::UpdatePeriodMs);
    PumpMessages();
    EXPECT_EQ(module.Count("controller.set 101 0.3333"), 1u);
    EXPECT_EQ(listener.thread, std::this_thread::get_id());
    EXPECT_DOUBLE_EQ(processor->GetParams().GetAt(1)->GetValue(), 1.0);
    processor->GetParams().GetAt(1)->GetValueChangedEvent().RemoveListener(listener);
}

#if VELMO_ALLOCATION_HOOK
TEST_F(VST3Processor, BlocksAllocateNothing)
{
    module.SetEcho(true);
    Load();
    Initialize(128);
    CChannels in(2, 128);
    CChannels out(2, 128);
    CBufferMIDITarget midi(16);
    midi.ReceiveEvent(MidiEvent({0x90, 60, 100}, 3));
    midi.ReceiveEvent(MidiEvent({0xB0, 7, 64}, 4));
    midi.ReceiveEvent(MidiEvent({0xF0, 0x01, 0xF7}, 5));
    CBufferMIDITarget back(64);
    CTransport transport;
    // An uncounted block runs first, so that one-time work does not fall into the measurement.
    Run(in, out, 128, &midi, &back, &transport);
    module.Quiet(true);
    // Leaves a parameter change pending, so the counted block handles one from the model as well
    // as the MIDI.
    processor->GetParams().GetAt(0)->SetValue(1.0);
    int allocations = 0;
    {
        // The inner scope keeps the counter around the block alone, away from the set-up and the
        // assertions.
        CAllocationCounter counter;
        Run(in, out, 128, &midi, &back, &transport);
        allocations = counter.Count();
    }
    module.Quiet(false);
    EXPECT_EQ(allocations, 0);
}
#endif

// The plug-in calls its component handler from inside process (an edit, a restart for a
// latency change): every call answers without waiting for the block, and the edit reaches
// the model. Run in a child under an alarm, so that a hang fails the test.
TEST_F(VST3Processor, HostCallsFromInsideABlockNeverWait)
{
    // Runs wholly in the child process, where a failed expectation would not be reported to the
    // parent. The checks are therefore folded into one bool that becomes the exit code: one edit
    // for each of three blocks, and the edited value 0.5 in the model.
    const auto blocks = [this]
    {
        Load();
        Initialize(256);
        module.Call<void (*)(int)>("VST3TestSetEditInProcess", 1);
        CChannels in(2, 256, 1.f);
        CChannels out(2, 256);
        for (int block = 0; block < 3; ++block)
            Run(in, out, 256);
        module.Call<void (*)(int)>("VST3TestSetEditInProcess", 0);
        return module.Symbol<int (*)()>("VST3TestEditsInProcess")() == 3 &&
               processor->GetParams().GetAt(0)->GetValue() == 0.5;
    };
    // If a host call blocks, SIGALRM ends the child after 30 seconds; that is a death by signal,
    // not an exit with code 0, so the test fails. _Exit leaves without running destructors or exit
    // handlers, which keeps the fixture's teardown out of the child's result.
    EXPECT_EXIT(
        {
            alarm(30);
            std::_Exit(blocks() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
