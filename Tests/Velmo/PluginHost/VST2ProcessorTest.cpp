// The VST 2 audio processor against the test effect: set-up calls, audio routing, slicing,
// bypass, tail and latency, MIDI both ways with system-exclusive assembly, MIDI sent between
// blocks, time information, and a block without allocation.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProcessorNoise.h"
#include "Support/AllocationCounter.h"
#include "Support/MIDIEvents.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "VST2TestModules.h"

namespace Velmo::Tests
{
namespace
{

using namespace Platform::VST2;
using Audio::DSP::CAudioStream;
using Audio::DSP::CAudioStreams;
using Audio::MIDI::CBufferMIDITarget;
using Audio::MIDI::CMIDIEvent;
using Audio::VSTHost::CVSTAudioProcessor;
using Audio::VSTHost::CVSTPluginAdapter;

// Channel buffers with stream views over them.
struct CBlock
{
    // Each view points into data, so data must not be resized once the views exist. With stride 2
    // and length 32 a channel holds 64 zeroed floats and sample i sits at index 2 * i. CBlock
    // itself never deletes the view array; it hands it to CAudioStreams with true as the last
    // argument.
    CBlock(int channels, int length, int stride = 1)
        : data(size_t(channels), std::vector<float>(size_t(length * stride), 0.f))
    {
        views = new CAudioStream[size_t(channels)];
        for (int c = 0; c < channels; ++c)
        {
            views[c] = CAudioStream(data[size_t(c)].data(), length, 0, stride, false);
        }
        streams = std::make_unique<CAudioStreams>(channels, views, true);
    }
    // Takes a sample number, not a buffer index: with stride 2, At(0, 31) reads data[0][62]. View
    // 0 can speak for every channel because the constructor gives all views the same stride.
    float At(int channel, int i) const { return data[size_t(channel)][size_t(i * views[0].stride)]; }
    std::vector<std::vector<float>> data;
    CAudioStream* views = nullptr;
    std::unique_ptr<CAudioStreams> streams;
};

// The positions are constants, and a test changes the public fields between blocks. 4410 samples
// are 0.1 s at the 44100 Hz that Initialize sets; the positions in quarters are not derived from
// them.
class CTestTransport : public virtual Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return tempo; }
    int GetTimeSignatureNumerator() const override { return numerator; }
    int GetTimeSignatureDenominator() const override { return denominator; }
    bool IsPlaying() const override { return playing; }
    bool IsLooping() const override { return looping; }
    bool IsRecording() const override { return false; }
    int64_t GetPositionInSamples() const override { return 4410; }
    double GetPositionInSeconds() const override { return 0.1; }
    double GetSongPositionInQuarters() const override { return 2.5; }
    double GetBarStartInQuarters() const override { return 0.0; }
    double GetLoopStartInQuarters() const override { return 1.0; }
    double GetLoopEndInQuarters() const override { return 9.0; }
    int GetSMPTEFrameRate() const override { return frameRate; }
    double GetSMPTEOffset() const override { return 2.0; }

    double tempo = 120.0;
    int numerator = 3;
    int denominator = 4;
    bool playing = true;
    bool looping = false;
    int frameRate = 2;
};

class VST2Processor : public ::testing::Test
{
protected:
    // Must run before the other helpers. The processor pointer is borrowed from the adapter and is
    // valid only while that adapter lives.
    void Load(const char* name)
    {
        module = std::make_unique<CVST2TestModule>(name);
        adapter = Audio::VSTHost::LoadVSTPlugin(module->path.c_str(), 0);
        ASSERT_NE(adapter, nullptr);
        processor = &adapter->GetVSTProcessor();
    }
    // Counts of -1 leave the choice to the processor, which takes two channels each way for
    // VST2TestParams, and a maxBlock of 0 makes it announce 1024 samples. A second call on a
    // running processor switches the effect off first.
    void Initialize(int maxBlock, int inputs = -1, int outputs = -1)
    {
        Audio::Plugin::ProcessingSetup setup;
        setup.maxBlockSize = maxBlock;
        setup.inputsCount = inputs;
        setup.outputsCount = outputs;
        processor->Initialize(44100.0, setup);
    }
    void Run(CBlock& in, CBlock& out, int n, CBufferMIDITarget* midiIn = nullptr,
             Audio::MIDI::IMIDITarget* midiOut = nullptr, const Audio::DSP::ITransportInfo* transport = nullptr)
    {
        ProcessBlock(*processor, in.streams.get(), out.streams.get(), n, midiIn, midiOut, transport);
    }

    // Members are destroyed in reverse order, so the adapter goes before the module it was loaded
    // from.
    std::unique_ptr<CVST2TestModule> module;
    std::unique_ptr<CVSTPluginAdapter> adapter;
    CVSTAudioProcessor* processor = nullptr;
};

TEST_F(VST2Processor, InitializeTellsRateBlockArrangementAndStarts)
{
    Load("VST2TestParams");
    module->Clear();
    Initialize(256, 1, 1);
    const std::vector<std::string> lines = module->Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "op 10 0 0 44100");
    EXPECT_EQ(lines[1], "op 11 0 256 0");
    // Only the prefix is compared, because this call passes the input arrangement as an address in
    // its value argument, and that differs from run to run.
    EXPECT_EQ(lines[2].substr(0, 8), "op 42 0 ");
    EXPECT_EQ(lines[3], "arrangement 0/1 0/1");
    EXPECT_EQ(lines[4], "op 12 0 1 0");
    EXPECT_EQ(processor->GetCurrentIOConfiguration().GetInputs().GetCount(), 1);
    EXPECT_TRUE(processor->IsRunning());

    module->Clear();
    // The processor is still running, so the effect has to be switched off before rate and block
    // size change and switched on after both. The filter "op 1" matches ops 10, 11 and 12 by
    // prefix but not op 42, so the arrangement is checked on its own.
    Initialize(0);
    EXPECT_EQ(module->Lines("op 1"), (std::vector<std::string>{"op 12 0 0 0", "op 10 0 0 44100", "op 11 0 1024 0",
                                                               "op 12 0 1 0"}));
    EXPECT_EQ(module->Lines("arrangement"), std::vector<std::string>{"arrangement 1/2 1/2"});
    EXPECT_STREQ(processor->GetProcessInfo().GetInputs().GetAt(1)->GetName(), "In R");
    EXPECT_STREQ(processor->GetProcessInfo().GetOutputs().GetAt(0)->GetName(), "Out L");

    module->Clear();
    // Starting a running processor and stopping a stopped one send nothing, so these three calls
    // leave a single switch-off in the log.
    processor->StartProcessing();
    processor->StopProcessing();
    processor->StopProcessing();
    EXPECT_EQ(module->Lines("op 12"), std::vector<std::string>{"op 12 0 0 0"});
}

TEST_F(VST2Processor, MonoBlockFeedsBothInputsAndGainApplies)
{
    Load("VST2TestParams");
    Initialize(64);
    processor->SetParamValue(0, 0.25); // gain 0.5
    // The effect has four parameters, so index 99 must be ignored; the gain checks below show that
    // parameter 0 kept its value.
    processor->SetParamValue(99, 1.0);
    // One input stream meets an effect with two inputs, so both get the same samples: sample 10
    // gives 5.0 on either output.
    CBlock in(1, 64), out(2, 64);
    for (int i = 0; i < 64; ++i)
        in.data[0][size_t(i)] = float(i);
    Run(in, out, 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ(out.At(0, i), 0.5f * float(i));
        EXPECT_FLOAT_EQ(out.At(1, i), 0.5f * float(i));
    }
}

TEST_F(VST2Processor, InterleavedOutputsReceiveACopy)
{
    Load("VST2TestParams");
    Initialize(32);
    // The effect writes contiguous samples, while these streams keep them two floats apart, so the
    // processor has to spread the result over the even indexes. No gain is set here, and the
    // checks expect the input unchanged.
    CBlock in(2, 32, 2), out(2, 32, 2);
    for (int i = 0; i < 32; ++i)
    {
        in.data[0][size_t(2 * i)] = 1.f;
        in.data[1][size_t(2 * i)] = 2.f;
    }
    Run(in, out, 32);
    EXPECT_FLOAT_EQ(out.At(0, 31), 1.f);
    EXPECT_FLOAT_EQ(out.At(1, 31), 2.f);
}

TEST_F(VST2Processor, UnknownBlockSizeSlicesLongBlocks)
{
    Load("VST2TestParams");
    // With no size given the effect is told 1024, and no slice may be longer than that: 3000 =
    // 1024 + 1024 + 952.
    Initialize(0);
    CBlock in(2, 3000), out(2, 3000);
    module->Clear();
    Run(in, out, 3000);
    EXPECT_EQ(module->Lines("process"),
              (std::vector<std::string>{"process 1024", "process 1024", "process 952"}));
}

// Blocks longer than the announced size reach the plug-in in slices of that size, both with
// contiguous streams and with interleaved ones (copied through the own buffers at each
// slice's offset), and allocate nothing.
TEST_F(VST2Processor, BlocksLongerThanTheAnnouncedSizeAreSlicedWithoutAllocating)
{
    Load("VST2TestParams");
    Initialize(64);
    processor->SetParamValue(0, 0.25); // gain 0.5
    for (const int stride : {1, 2})
    {
        SCOPED_TRACE(stride);
        CBlock in(2, 200, stride), out(2, 200, stride);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 200; ++i)
                in.data[size_t(c)][size_t(i * stride)] = float(i + 1000 * c);
        // This run is not counted, and its log lines are cleared. The second run must show 3 * 64
        // + 8 = 200 samples.
        Run(in, out, 200);
        module->Clear();
        // Without the hook this stays 0 and its check passes by itself; slicing and samples are
        // still checked.
        int allocations = 0;
        {
#if VELMO_ALLOCATION_HOOK
            CAllocationCounter counter;
#endif
            Run(in, out, 200);
#if VELMO_ALLOCATION_HOOK
            allocations = counter.Count();
#endif
        }
        EXPECT_EQ(module->Lines("process"),
                  (std::vector<std::string>{"process 64", "process 64", "process 64", "process 8"}));
        EXPECT_EQ(allocations, 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 200; ++i)
                ASSERT_FLOAT_EQ(out.At(c, i), 0.5f * float(i + 1000 * c)) << c << " " << i;
    }
}

// Channel counts the plug-in announces are prepared on its thread: the blocks after it
// process every channel without allocating. Counts changed without a word pass the blocks by
// the plug-in (dry) instead of growing buffers on the audio thread.
TEST_F(VST2Processor, AnnouncedChannelChangesAreSizedOffTheAudioThread)
{
    Load("VST2TestParams");
    Initialize(64);
    processor->SetParamValue(0, 0.25); // gain 0.5
    CBlock in(4, 64), out(4, 64);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
            in.data[size_t(c)][size_t(i)] = float(c + 1);
    // The third argument decides whether the effect tells the host about the new counts. No
    // uncounted block comes first here: the very first one after the announcement must find its
    // buffers ready.
    EXPECT_EQ(module->SetChannels(4, 4, true), 1);
    int allocations = 0;
    {
#if VELMO_ALLOCATION_HOOK
        CAllocationCounter counter;
#endif
        Run(in, out, 64);
#if VELMO_ALLOCATION_HOOK
        allocations = counter.Count();
#endif
    }
    EXPECT_EQ(allocations, 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(out.At(c, 10), 0.5f * float(c + 1)) << c;

    // The effect now changes to six channels without telling the host, so the block may neither
    // allocate nor reach the effect.
    module->SetChannels(6, 6, false);
    module->Clear();
    CBlock wide(6, 64), wideOut(6, 64);
    for (int i = 0; i < 64; ++i)
        wide.data[0][size_t(i)] = 1.f;
    {
#if VELMO_ALLOCATION_HOOK
        CAllocationCounter counter;
#endif
        Run(wide, wideOut, 64);
#if VELMO_ALLOCATION_HOOK
        allocations = counter.Count();
#endif
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(module->Lines("process").empty());
    module->SetChannels(2, 2, true);
}

TEST_F(VST2Processor, BypassWithoutThePluginDelaysByItsLatency)
{
    Load("VST2TestParams");
    Initialize(16);
    EXPECT_EQ(processor->GetLatency(), 7);
    processor->SetBypass(true);
    EXPECT_TRUE(processor->IsBypassed());
    CBlock in(2, 16), out(2, 16);
    for (int i = 0; i < 16; ++i)
        in.data[0][size_t(i)] = float(i + 1);
    module->Clear();
    Run(in, out, 16);
    EXPECT_TRUE(module->Lines("process").empty());
    // The processor delays the dry signal by the effect's 7 samples, so it keeps its place in
    // time. The delay starts out silent: outputs 0 to 6 are 0, output 7 is the first input, 1, and
    // output 15 is the ninth, 9.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(out.At(0, i), i < 7 ? 0.f : float(i - 6)) << i;
}

TEST_F(VST2Processor, PluginThatBypassesItselfIsToldAndKeepsRunning)
{
    Load("VST2TestChunks");
    Initialize(16);
    // This effect handles bypass itself, so the processor passes the switch on as op 44 with value
    // 1 and goes on calling process.
    EXPECT_TRUE(processor->PluginBypasses());
    module->Clear();
    processor->SetBypass(true);
    EXPECT_EQ(module->Lines("op 44"), std::vector<std::string>{"op 44 0 1 0"});
    CBlock in(2, 16), out(2, 16);
    Run(in, out, 16);
    EXPECT_EQ(module->Lines("process").size(), 1u);
}

TEST_F(VST2Processor, TailAnswersMapToFrameworkFigures)
{
    Load("VST2TestParams");
    // In VST 2 an answer of 0 means that the effect does not say and 1 means no tail; these become
    // -1 and 0. A sample count such as 300 passes unchanged.
    const std::pair<int, int> cases[] = {{0, -1}, {1, 0}, {300, 300}};
    for (auto [answer, expected] : cases)
    {
        module->SetTail(answer);
        EXPECT_EQ(processor->GetTailSize(), expected) << answer;
    }
    module->SetTail(1);
}

TEST_F(VST2Processor, MIDIGoesInWithTimingAndTheEchoComesBack)
{
    Load("VST2TestParams");
    Initialize(64);
    CBufferMIDITarget midiIn(16), midiOut(16);
    midiIn.ReceiveEvent(MidiEvent({0x90, 0x3C, 0x64}, 5.0));
    // Only two bytes are given; the effect gets three, the last filled up with zero. The time is
    // an offset in the block, so 9.0 is logged as @9.
    midiIn.ReceiveEvent(MidiEvent({0x80, 0x3C}, 9.0));
    CBlock in(2, 64), out(2, 64);
    module->Clear();
    Run(in, out, 64, &midiIn, &midiOut);
    EXPECT_EQ(module->Lines("midi"), (std::vector<std::string>{"midi 90 3c 64 @5", "midi 80 3c 00 @9"}));
    midiOut.SeekTo(-1.0);
    ASSERT_EQ(midiOut.GetEvents().GetCount(), 2);
    const auto* echo = midiOut.GetEvents().GetAt(0);
    EXPECT_EQ(echo->GetSize(), 3);
    EXPECT_EQ(echo->GetBytes()[1], 0x3C);
    EXPECT_DOUBLE_EQ(echo->GetTime(), 5.0);
    EXPECT_DOUBLE_EQ(midiOut.GetEvents().GetAt(1)->GetTime(), 9.0);
}

TEST_F(VST2Processor, SysExAssembledAcrossEventsAndBlocks)
{
    Load("VST2TestParams");
    Initialize(64);
    CBlock in(2, 64), out(2, 64);
    CBufferMIDITarget midiIn(16), midiOut(16);
    // These two events hold the first eight bytes of one message. No F7 has come yet, so nothing
    // may reach the effect in this block.
    midiIn.ReceiveEvent(MidiEvent({0xF0, 0x01, 0x02, 0x03}, 2.0));
    midiIn.ReceiveEvent(MidiEvent({0x04, 0x05, 0x06, 0x07}, 2.0));
    module->Clear();
    Run(in, out, 64, &midiIn, &midiOut);
    EXPECT_TRUE(module->Lines("sysex").empty());

    // The open message continues into the next block.
    midiIn.Clear();
    midiIn.ReceiveEvent(MidiEvent({0x08, 0xF7}, 3.0));
    midiIn.ReceiveEvent(MidiEvent({0x55, 0x66}, 4.0)); // continuation without start: ignored
    Run(in, out, 64, &midiIn, &midiOut);
    // The message takes the time of the event that closed it, 3, not the 2 at which it began.
    EXPECT_EQ(module->Lines("sysex"), std::vector<std::string>{"sysex f00102030405060708f7 @3"});
    midiOut.SeekTo(-1.0);
    // The ten echoed bytes come back in events of four: 4 + 4 + 2, the last filled up with zeros.
    ASSERT_EQ(midiOut.GetEvents().GetCount(), 3);
    const auto* last = midiOut.GetEvents().GetAt(2);
    EXPECT_EQ(last->GetSize(), 4);
    EXPECT_EQ(last->GetBytes()[0], 0x08);
    EXPECT_EQ(last->GetBytes()[1], 0xF7);
    EXPECT_EQ(last->GetBytes()[2], 0x00);
}

TEST_F(VST2Processor, MIDISentBetweenBlocksWaitsForTheNextBlockWithATarget)
{
    Load("VST2TestParams");
    Initialize(64);
    CBlock in(2, 64), out(2, 64);
    CBufferMIDITarget midiOut(16);
    // The effect sends this outside a block, when no target is at hand, so the note has to be
    // stored. The answer 1 tells it that the host took the note.
    EXPECT_EQ(module->SendNote(60, 3), 1);
    Run(in, out, 64, nullptr, &midiOut);
    midiOut.SeekTo(-1.0);
    ASSERT_EQ(midiOut.GetEvents().GetCount(), 1);
    EXPECT_EQ(midiOut.GetEvents().GetAt(0)->GetBytes()[1], 60);

    // A block without a target discards what waited.
    EXPECT_EQ(module->SendNote(61, 0), 1);
    Run(in, out, 64);
    midiOut.Clear();
    // This run does offer a target, yet note 61 must not appear: the run before dropped it.
    Run(in, out, 64, nullptr, &midiOut);
    midiOut.SeekTo(-1.0);
    EXPECT_EQ(midiOut.GetEvents().GetCount(), 0);
}

TEST(VST2MIDITarget, EventsBeyondTheRoomAreRefusedAndCounted)
{
    VelmoExt::VSTPlugin::VSTUtils::CVSTMIDITarget target;
    const CMIDIEvent note = MidiEvent({0x90, 1, 2}, 0.0);
    for (int i = 0; i < VelmoExt::VSTPlugin::VSTUtils::CVSTMIDITarget::MaxEvents; ++i)
        ASSERT_TRUE(target.ReceiveEvent(note));
    EXPECT_FALSE(target.ReceiveEvent(note));
    EXPECT_EQ(target.GetCount(), 32000);
    EXPECT_EQ(target.GetDroppedCount(), 1u);
    target.EndBlock();
    EXPECT_EQ(target.GetCount(), 0);

    // Too many system-exclusive messages in one block: the extra ones are dropped.
    for (int i = 0; i < 70; ++i)
        target.ReceiveEvent(MidiEvent({0xF0, 0x7D, 0xF7}, 0.0));
    EXPECT_EQ(target.GetCount(), 64);
    EXPECT_EQ(target.GetDroppedCount(), 7u);
    // A non-SysEx event of 4 bytes is refused.
    EXPECT_FALSE(target.ReceiveEvent(MidiEvent({0x90, 1, 2, 3}, 0.0)));
}

TEST_F(VST2Processor, TimeInfoFollowsTheTransport)
{
    Load("VST2TestParams");
    Initialize(32);
    CBlock in(2, 32), out(2, 32);
    CTestTransport transport;
    Run(in, out, 32, nullptr, nullptr, &transport); // the effect asks for the time here
    VstTimeInfo time{};
    Run(in, out, 32, nullptr, nullptr, &transport);
    ASSERT_TRUE(module->LastTime(time));
    EXPECT_TRUE(time.flags & kVstTransportChanged); // first block that tells the transport

    // Nothing in the transport differs from the last block, so the changed flag must be gone; the
    // exact comparison of flags below relies on that.
    Run(in, out, 32, nullptr, nullptr, &transport);
    module->LastTime(time);
    EXPECT_DOUBLE_EQ(time.samplePos, 4410.0);
    EXPECT_DOUBLE_EQ(time.sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(time.tempo, 120.0);
    EXPECT_DOUBLE_EQ(time.ppqPos, 2.5);
    EXPECT_EQ(time.timeSigNumerator, 3);
    // VST counts this offset in 80ths of a frame, so 2.0 becomes 160. The transport's frame rate
    // code 2 becomes 1.
    EXPECT_EQ(time.smpteOffset, 160);
    EXPECT_EQ(time.smpteFrameRate, 1);
    const int valid = kVstNanosValid | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid |
                      kVstSmpteValid | kVstTransportPlaying;
    EXPECT_EQ(time.flags, valid);

    // A change of the playing state is flagged in one block; the next block with the same state
    // drops the flag.
    transport.playing = false;
    Run(in, out, 32, nullptr, nullptr, &transport);
    module->LastTime(time);
    EXPECT_TRUE(time.flags & kVstTransportChanged);
    EXPECT_FALSE(time.flags & kVstTransportPlaying);
    Run(in, out, 32, nullptr, nullptr, &transport);
    module->LastTime(time);
    EXPECT_FALSE(time.flags & kVstTransportChanged);

    // Zeros are replaced before they reach the effect: the signature becomes 4/4 and the tempo
    // 100, each with its valid flag cleared. The quarter position and bar start stay valid.
    // Looping adds the cycle flags and the loop end, 9.0.
    transport.numerator = 0;
    transport.denominator = 0;
    transport.tempo = 0.0;
    transport.looping = true;
    transport.frameRate = 0;
    Run(in, out, 32, nullptr, nullptr, &transport);
    module->LastTime(time);
    EXPECT_EQ(time.timeSigNumerator, 4);
    EXPECT_EQ(time.timeSigDenominator, 4);
    EXPECT_FALSE(time.flags & kVstTimeSigValid);
    EXPECT_TRUE(time.flags & kVstPpqPosValid);
    EXPECT_TRUE(time.flags & kVstBarsValid);
    EXPECT_DOUBLE_EQ(time.tempo, 100.0);
    EXPECT_FALSE(time.flags & kVstTempoValid);
    EXPECT_FALSE(time.flags & kVstSmpteValid);
    EXPECT_TRUE(time.flags & kVstTransportCycleActive);
    EXPECT_TRUE(time.flags & kVstCyclePosValid);
    EXPECT_DOUBLE_EQ(time.cycleEndPos, 9.0);
}

#if VELMO_ALLOCATION_HOOK
TEST_F(VST2Processor, BlockWithMIDIAllocatesNothing)
{
    Load("VST2TestParams");
    Initialize(128);
    CBlock in(2, 128), out(2, 128);
    CBufferMIDITarget midiIn(16), midiOut(64);
    midiIn.ReceiveEvent(MidiEvent({0x90, 0x3C, 0x64}, 1.0));
    midiIn.ReceiveEvent(MidiEvent({0xF0, 0x01, 0xF7}, 2.0));
    CTestTransport transport;
    // The first run is not counted, and midiOut is emptied after it so that its echoes take no
    // room in the measured block.
    Run(in, out, 128, &midiIn, &midiOut, &transport);
    module->Quiet(true);
    midiOut.Clear();
    int allocations = 0;
    {
        CAllocationCounter counter;
        Run(in, out, 128, &midiIn, &midiOut, &transport);
        allocations = counter.Count();
    }
    module->Quiet(false);
    EXPECT_EQ(allocations, 0);
}
#endif

} // namespace
} // namespace Velmo::Tests
