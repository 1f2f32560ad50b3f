/*
 * Drives a plug-in object built over a test core the way a host would, and checks what comes back
 * through audio buffers, parameters, MIDI and change events. A typical case builds a CRig around a
 * core, calls Initialize with a rate and setup, hands Process a context that points at local
 * buffers and event lists, then compares core counters or output samples. The rig owns the core,
 * so raw core pointers kept by a test are valid only while the rig lives. Output buffers are often
 * prefilled with a marker value, which tells a channel that was written from one that was left
 * alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Support/FunctionCommand.h"
#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/GUI/Win32TestHelpers.h"
#include "Velmo/PluginObject/PluginObjectTestSupport.h"

namespace PluginObjectTest
{
namespace
{

// The order fixed here is what the other cases index by: with two inputs and one output, 0 is the
// bypass, 1 and 2 are the inputs and 3 is the output.
TEST(PluginObject, ParamsAreTheBypassThenTheCoreInputsThenItsOutputs)
{
    FakeDSPCoreOptions options;
    options.inputParams = 2;
    options.outputParams = 1;
    options.paramMin = -2.0;
    options.paramMax = 4.0;
    options.paramDefault = 1.5;
    CRig rig(new CFakeDSPCore(options));
    IAudioProcessor& processor = rig.processor;
    const auto& params = processor.GetParams();
    // An assertion rather than an expectation, because the lines below dereference indexes up to
    // 3.
    ASSERT_EQ(params.GetCount(), 4);
    EXPECT_STREQ(params.GetAt(0)->GetInfo().GetName(), "Bypass");
    EXPECT_STREQ(params.GetAt(1)->GetInfo().GetName(), "In1");
    EXPECT_STREQ(params.GetAt(2)->GetInfo().GetName(), "In2");
    EXPECT_STREQ(params.GetAt(3)->GetInfo().GetName(), "Out");
    EXPECT_EQ(params.GetAt(1)->GetInfo().GetMin(), -2.0);
    EXPECT_EQ(params.GetAt(1)->GetInfo().GetMax(), 4.0);
    EXPECT_EQ(params.GetAt(1)->GetValue(), 1.5);
    EXPECT_EQ(params.GetAt(0)->GetValue(), 0.0);
    EXPECT_FALSE(processor.IsBypassed());
    EXPECT_EQ(rig.plugin->GetEditor(), nullptr);
    EXPECT_EQ(rig.plugin->GetPresetFileLoader(), nullptr);
    EXPECT_EQ(rig.plugin->GetPresetFileSaver(), nullptr);
    EXPECT_STREQ(rig.plugin->GetProductInfo().GetName(), "FakeCore");

    // Out-of-range indexes are ignored; a set value is clamped like any param.
    processor.SetParamValue(4, 1.0);
    // With four params the valid indexes are 0 to 3, so 4 and -1 are the nearest misses on either
    // side.
    processor.SetParamValue(-1, 1.0);
    // 9.0 lies above the maximum of 4.0 set in the options, so 4.0 is what gets stored.
    processor.SetParamValue(2, 9.0);
    EXPECT_EQ(params.GetAt(2)->GetValue(), 4.0);
}

TEST(PluginObject, ABlockRunsTheCoreAndItsOutputsReachTheShadowParams)
{
    // The rig takes the core over; this pointer is kept only to set its gain and outputs and to
    // read its counters.
    auto* core = new CFakeDSPCore();
    core->gain = 2.0f;
    CRig rig(core);
    IAudioProcessor& processor = rig.processor;
    processor.Initialize(Rate, MakeSetup(64));
    processor.StartProcessing();
    EXPECT_GE(core->initCount, 1);

    processor.SetParamValue(1, 0.25);
    core->outputValues.values[0] = 0.75;
    // The input is a constant 1.0, so no block counts as silent and the core has to run for each
    // one. 750 blocks of 64 samples are 48000 samples, exactly one second at Rate.
    Buffers in(2, 64, 1.0f), out(2, 64);
    // A second's worth of blocks: the output clock comes due at least once.
    for (int i = 0; i < 750; ++i)
        processor.Process(Block(&in, &out, 64));
    EXPECT_EQ(core->processCount, 750);
    // Input 1.0 times gain 2.0 gives 2.0; the two checks sample different channels and positions,
    // the second being the last sample of the block.
    EXPECT_EQ(out.At(0, 10), 2.0f);
    EXPECT_EQ(out.At(1, 63), 2.0f);
    EXPECT_DOUBLE_EQ(core->paramValues[0], 0.25);
    // The host's shadow follows on the main thread.
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] { return processor.GetParams().GetAt(3)->GetValue() == 0.75; }));
}

// One input condition for the silence test, with the outcome expected from it.
struct SilenceCase
{
    const char* name;
    bool withInputs;
    // Written to a single sample; ignored in effect when withInputs is false, since the input
    // buffer is then not passed.
    float level;
    // True when the core is expected to run for the block, false when the block is answered with
    // silence.
    bool processed;
};

class PluginObjectSilence : public ::testing::TestWithParam<SilenceCase>
{
};

// Detection has to scan each channel to its end: a check of the first channel or the first samples
// alone would miss the AboveThreshold case.
TEST_P(PluginObjectSilence, QuietOrMissingInputsTakeTheSilencePath)
{
    const SilenceCase& c = GetParam();
    auto* core = new CFakeDSPCore();
    CRig rig(core);
    IAudioProcessor& processor = rig.processor;
    processor.Initialize(Rate, MakeSetup(32));
    // The output starts at 7.0, so a zero found afterwards was written by the block and is not
    // left over from the buffer's creation.
    Buffers in(2, 32, 0.0f), out(2, 32, 7.0f);
    // Only the last sample of the second channel carries the level.
    in[1][31] = c.level;
    // Comparing against a count taken just before the block keeps the check independent of
    // anything the core did during preparation.
    const int before = core->processCount;
    processor.Process(Block(c.withInputs ? &in : nullptr, &out, 32));
    EXPECT_EQ(core->processCount - before, c.processed ? 1 : 0);
    if (!c.processed)
    {
        EXPECT_EQ(out.streams[0].GetSamples()[0], 0.0f);
    }
}

// The two small levels bracket the threshold: 5e-11 still counts as silence while 1e-9 runs the
// core. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PluginObjectSilence,
                         ::testing::Values(SilenceCase{"Zeros", true, 0.0f, false},
                                           SilenceCase{"BelowThreshold", true, 5e-11f, false},
                                           SilenceCase{"NoInputs", false, 0.0f, false},
                                           SilenceCase{"AboveThreshold", true, 1e-9f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PluginObject, BypassFollowsParamZeroAndNotifiesOncePerChange)
{
    auto* core = new CFakeDSPCore();
    core->gain = 3.0f;
    CRig rig(core);
    IAudioProcessor& processor = rig.processor;
    int notified = 0;
    Velmo::Tests::CFunctionCommand listener([&] { ++notified; });
    processor.GetBypassChangedEvent().AddListener(listener);

    processor.SetBypass(true);
    // The repeated call changes nothing and must not notify, which is why the count below is 1 and
    // not 2.
    processor.SetBypass(true);
    EXPECT_TRUE(processor.IsBypassed());
    EXPECT_EQ(processor.GetParams().GetAt(0)->GetValue(), 1.0);
    EXPECT_EQ(notified, 1);

    // Param 0 is a continuous value read as a switch: 0.5 is still off and 0.6 is on. Going from
    // 1.0 to 0.5 and then to 0.6 makes two changes, taking the count from 1 to 3.
    processor.SetParamValue(0, 0.5);
    EXPECT_FALSE(processor.IsBypassed());
    processor.SetParamValue(0, 0.6);
    EXPECT_TRUE(processor.IsBypassed());
    EXPECT_EQ(notified, 3);

    // The processor reads param 0 for the bypass manager: after the crossfade the input
    // passes unchanged.
    processor.Initialize(Rate, MakeSetup(256));
    // Ten blocks of 256 samples give the crossfade 2560 samples, about 53 ms at Rate, to finish
    // before the last sample is read. With gain 3.0 the two states are easy to tell apart: 1.0
    // when bypassed, 3.0 when the core is heard.
    Buffers in(2, 256, 1.0f), out(2, 256);
    for (int i = 0; i < 10; ++i)
        processor.Process(Block(&in, &out, 256));
    EXPECT_EQ(out.At(0, 255), 1.0f);
    processor.SetBypass(false);
    for (int i = 0; i < 10; ++i)
        processor.Process(Block(&in, &out, 256));
    EXPECT_EQ(out.At(0, 255), 3.0f);
    // The listener is declared after the rig and so is destroyed before it; it has to be detached
    // first, or the event would keep a dangling reference.
    processor.GetBypassChangedEvent().RemoveListener(listener);
}

// Counts the announcements of a bypass event and remembers whether one came on the test's
// own thread.
struct CBypassWatch
{
    // Registration happens in the body, after all members are built, so an announcement that
    // arrives at once from another thread finds the counter and the flag ready.
    explicit CBypassWatch(Core::IEventProvider& event) : event(event) { event.AddListener(listener); }
    // The body runs before the members are destroyed, so the listener is off the event before it
    // goes away.
    ~CBypassWatch() { event.RemoveListener(listener); }
    // Waits (bounded) for `count` announcements.
    bool WaitFor(int count) const
    {
        // At most 400 sleeps of 5 ms, so the wait gives up after roughly two seconds.
        for (int i = 0; i < 400 && notified.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Equality, not "at least": a surplus announcement already counted by now makes the wait
        // fail too.
        return notified.load() == count;
    }
    Core::IEventProvider& event;
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<int> notified{0};
    // Sticky: once set it is not cleared, so a check for false covers all announcements so far.
    std::atomic<bool> onTestThread{false};
    Velmo::Tests::CFunctionCommand listener{[this] {
        if (std::this_thread::get_id() == testThread)
            onTestThread = true;
        // Counted last, so that a thread which sees the new count in WaitFor also sees the flag
        // belonging to that announcement.
        ++notified;
    }};
};

// Two processors share one set of internals here, the plug-in's own and the wrapper's view, and a
// change made through MIDI must reach the listeners of both.
TEST(PluginObject, ABypassChangedByMIDIInABlockIsAnnouncedOffTheAudioThread)
{
    CRig rig(new CFakeDSPCore());
    IAudioProcessor& processor = rig.processor;
    Audio::Plugin::CAudioPluginCoreWrapper wrapper(rig.plugin->GetInternals());
    IAudioProcessor& view = *wrapper.GetAudioProcessor();
    // Controller settings are indexed like the params, so setting 0 drives the bypass.
    Audio::Plugin::IMIDICCSetting& setting =
        *rig.plugin->GetInternals()->GetMIDIController().GetInputCCSettings().GetAt(0);
    setting.SetMIDIEnabled(true);
    // Channels are counted from 1 here, while the status byte counts from 0: channel 1 matches the
    // 0xB0 of the event below.
    setting.SetChannel(1);
    setting.SetNumber(64);
    processor.Initialize(Rate, MakeSetup(16));
    // Both watches are declared after the rig and the wrapper, so they detach while the events
    // they listen to still exist.
    CBypassWatch host(processor.GetBypassChangedEvent());
    CBypassWatch self(view.GetBypassChangedEvent());

    Buffers in(2, 16, 1.0f), out(2, 16);
    CEventList events;
    // Controller 64 at 127, the top of the MIDI range, takes the bypass param past its switching
    // point.
    events.events = {Event(0xB0, 64, 127, 0.0)};
    ProcessContext context = Block(&in, &out, 16);
    context.midiInput = &events;
    processor.Process(context);
    // The flags follow at once; the listeners hear of it from the plug-in thread.
    EXPECT_TRUE(processor.IsBypassed());
    EXPECT_TRUE(view.IsBypassed());
    EXPECT_TRUE(host.WaitFor(1));
    EXPECT_TRUE(self.WaitFor(1));
    // Meaningful only after the waits above; read earlier, the flag could be false simply because
    // nothing had been announced yet.
    EXPECT_FALSE(host.onTestThread);
    EXPECT_FALSE(self.onTestThread);

    // Outside a block a change is announced at once, on the thread that made it.
    processor.SetBypass(false);
    // No waiting here: the count must already be 2 when SetBypass returns.
    EXPECT_EQ(host.notified, 2);
    EXPECT_EQ(self.notified, 2);
    EXPECT_TRUE(host.onTestThread);
}

TEST(PluginObject, ABlockBeforeInitializeOnlySilencesTheHostOutputs)
{
    auto* core = new CFakeDSPCore();
    CRig rig(core);
    // Non-zero output contents show that the block clears the buffers itself, even though the core
    // never runs.
    Buffers in(2, 16, 1.0f), out(2, 16, 5.0f);
    rig.processor.Process(Block(&in, &out, 16));
    EXPECT_EQ(core->processCount, 0);
    // Both the stream's silence state and the actual samples are checked, since a host may rely on
    // either.
    EXPECT_TRUE(out.streams[1].IsSilent());
    EXPECT_EQ(out.At(1, 15), 0.0f);
}

// A host channel layout to run against a core with two inputs and two outputs.
struct ChannelsCase
{
    const char* name;
    int hostInputs;
    int hostOutputs;
    // Expected host output samples (channel c at index c); -1 = untouched sentinel.
    std::vector<float> expected;
};

class PluginObjectChannels : public ::testing::TestWithParam<ChannelsCase>
{
};

// The core doubles its input, so each output value reveals which host input it came from.
TEST_P(PluginObjectChannels, HostChannelsAreMappedOntoTheCoreChannels)
{
    const ChannelsCase& c = GetParam();
    FilterTest::ProbeOptions options;
    options.inputs = 2;
    options.outputs = 2;
    options.factor = 2.0f;
    CRig rig(new FilterTest::CProbeFilter(options));
    IAudioProcessor& processor = rig.processor;
    processor.Initialize(Rate, MakeSetup(16));
    Buffers in(c.hostInputs, 16), out(c.hostOutputs, 16, -1.0f);
    // Channel ch carries ch + 1, so inputs 1 and 2 come out as 2.0 and 4.0, a missing input as
    // 0.0, and an output nobody writes keeps -1.0.
    for (int ch = 0; ch < c.hostInputs; ++ch)
        std::fill_n(in[ch], 16, float(ch + 1));
    processor.Process(Block(&in, &out, 16));
    // Must hold before the loop, which indexes the expected values by host channel.
    ASSERT_EQ(int(c.expected.size()), c.hostOutputs);
    for (int ch = 0; ch < c.hostOutputs; ++ch)
        EXPECT_EQ(out.At(ch, 5), c.expected[size_t(ch)]) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginObjectChannels,
    ::testing::Values(
        // The missing core input reads silence.
        ChannelsCase{"FewerInputs", 1, 2, {2.0f, 0.0f}},
        // Extra host channels are neither read nor written.
        ChannelsCase{"MoreChannels", 3, 3, {2.0f, 4.0f, -1.0f}},
        // The core's second output goes to a scratch buffer.
        ChannelsCase{"FewerOutputs", 2, 1, {2.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PluginObject, TheSelectedIOConfigurationSetsTheMappedChannels)
{
    FakeDSPCoreOptions options;
    // One mono alternative beside the main stereo layout, hence two configurations in total.
    options.alternativeConfigurations = {{1, 1}};
    auto* core = new CFakeDSPCore(options);
    CRig rig(core);
    IAudioProcessor& processor = rig.processor;
    EXPECT_EQ(processor.GetProcessInfo().GetIOConfigurations().GetCount(), 2);

    // Index 1 picks the mono alternative although the host still passes two-channel buffers; the
    // second output must keep its -1.0.
    processor.Initialize(Rate, MakeSetup(16, 1));
    EXPECT_EQ(core->lastInitConfig.ioConfigurationIndex, 1);
    EXPECT_EQ(processor.GetCurrentIOConfiguration().GetOutputs().GetCount(), 1);
    Buffers in(2, 16, 1.0f), out(2, 16, -1.0f);
    processor.Process(Block(&in, &out, 16));
    EXPECT_EQ(out.At(0, 3), 1.0f);
    EXPECT_EQ(out.At(1, 3), -1.0f);

    // Back to the main configuration: both channels again.
    processor.Initialize(Rate, MakeSetup(16, -1));
    // The second output still holds -1.0 from the mono block, so the 1.0 read next proves that it
    // is mapped again.
    processor.Process(Block(&in, &out, 16));
    EXPECT_EQ(out.At(1, 3), 1.0f);
}

// Unlike a layout chosen in the processing setup, this one is changed through the internals
// between two blocks, and takes effect without another Initialize.
TEST(PluginObject, AUserChosenIOConfigurationRemapsTheStreams)
{
    FakeDSPCoreOptions options;
    options.alternativeConfigurations = {{1, 1}};
    Audio::Plugin::CAudioPluginConfiguration configuration;
    configuration.hasAudioIOConfig = true;
    CRig rig(new CFakeDSPCore(options), configuration);
    IAudioProcessor& processor = rig.processor;
    processor.Initialize(Rate, MakeSetup(16));
    Buffers in(2, 16, 1.0f), out(2, 16, -1.0f);
    processor.Process(Block(&in, &out, 16));
    EXPECT_EQ(out.At(1, 3), 1.0f);

    rig.plugin->GetInternals()->GetSelectedIOConfigValue().SetValue(1);
    EXPECT_EQ(processor.GetCurrentIOConfiguration().GetInputs().GetCount(), 1);
    // The stereo block filled this channel with 1.0, so the marker has to be restored before the
    // mono block can be judged.
    std::fill_n(out[1], 16, -1.0f);
    processor.Process(Block(&in, &out, 16));
    EXPECT_EQ(out.At(0, 3), 1.0f);
    EXPECT_EQ(out.At(1, 3), -1.0f);
}

TEST(PluginObject, LatencyAndTailAreTheCoreFigures)
{
    FilterTest::ProbeOptions options;
    options.latency = 3;
    options.tail = 40;
    CRig rig(new FilterTest::CProbeFilter(options));
    IAudioProcessor& processor = rig.processor;
    // The figures are read after preparation, and latency must agree between the processor and the
    // value published by the internals.
    processor.Initialize(Rate, MakeSetup(8));
    EXPECT_EQ(processor.GetLatency(), 3);
    EXPECT_EQ(processor.GetTailSize(), 40);
    EXPECT_EQ(rig.plugin->GetInternals()->GetLatencyValue().GetValue(), 3);
}

TEST(PluginObject, StartProcessingBeforeInitializeOnlyRefreshesOutputs)
{
    auto* core = new CFakeDSPCore();
    CRig rig(core);
    IAudioProcessor& processor = rig.processor;
    // Baselines, because building the plug-in may already have touched these counters.
    const int inits = core->initCount;
    const int updates = core->updateOutputParamsCount;
    core->outputValues.values[0] = 0.5;
    processor.StartProcessing();
    EXPECT_EQ(core->initCount, inits);
    EXPECT_GT(core->updateOutputParamsCount, updates);
    // The output value is visible straight after the call, with no message pumping, unlike the
    // refresh made from within Process.
    EXPECT_EQ(processor.GetParams().GetAt(3)->GetValue(), 0.5);

    // Stopped and started again: prepared with the stored rate and setup.
    processor.Initialize(Rate, MakeSetup(32));
    // Stopping releases the core once; starting again must prepare it exactly once more, without
    // the host repeating Initialize.
    processor.StopProcessing();
    EXPECT_EQ(core->uninitCount, 1);
    const int afterInit = core->initCount;
    processor.StartProcessing();
    EXPECT_EQ(core->initCount, afterInit + 1);
    EXPECT_EQ(core->lastInitRate, Rate);
    EXPECT_EQ(core->lastInitConfig.maxBlockSize, 32);
}

TEST(PluginObject, BufferedMIDIIsMergedInTimeOrderUnlessTheHostGivesADeferredTarget)
{
    CRig rig(new FilterTest::CProbeFilter());
    IAudioProcessor& processor = rig.processor;
    processor.Initialize(Rate, MakeSetup(16));
    Buffers in(2, 16, 1.0f), out(2, 16);
    CEventList host;
    // Deliberately out of order, so the result shows whether a sort took place.
    host.events = {Event(0x90, 60, 100, 3.0), Event(0x90, 50, 100, 1.0)};
    CRecordingTarget midiOut;
    auto& buffer = rig.plugin->GetInternals()->GetMIDIInputBuffer();

    buffer.ReceiveEvent(Event(0x90, 70, 100, 3.0));
    ProcessContext context = Block(&in, &out, 16);
    context.midiInput = &host;
    context.midiOutput = &midiOut;
    processor.Process(context);
    // Sorted by time; the buffered event goes before the host's event of the same time.
    EXPECT_EQ(midiOut.Notes(99), (std::vector<int>{50, 70, 60}));

    // Nothing buffered: the host's events as given.
    midiOut.events.clear();
    processor.Process(context);
    // The unsorted order survives, so events are reordered only when there is something to merge.
    EXPECT_EQ(midiOut.Notes(99), (std::vector<int>{60, 50}));

    // A host deferred target: the buffer is not read.
    midiOut.events.clear();
    CRecordingTarget deferred;
    buffer.ReceiveEvent(Event(0x90, 70, 100, 3.0));
    // Note 70 is waiting in the buffer at this point, yet it must not show up in the output.
    context.midiInputTarget = &deferred;
    processor.Process(context);
    EXPECT_EQ(midiOut.Notes(99), (std::vector<int>{60, 50}));
}

TEST(PluginObject, AMergedBlockKeepsAtMostItsReservedEvents)
{
    CRig rig(new FilterTest::CProbeFilter());
    IAudioProcessor& processor = rig.processor;
    processor.Initialize(Rate, MakeSetup(16));
    Buffers in(2, 16, 1.0f), out(2, 16);
    constexpr int Max = CAudioPluginFromCore::CAudioProcessor::MaxBlockMIDIEvents;
    CEventList host;
    // The host alone fills the whole allowance, so the buffered event makes Max + 1 and one event
    // has to be left out.
    host.events.assign(Max, Event(0x90, 60, 100, 2.0));
    CRecordingTarget midiOut;
    rig.plugin->GetInternals()->GetMIDIInputBuffer().ReceiveEvent(Event(0x90, 70, 100, 1.0));
    ProcessContext context = Block(&in, &out, 16);
    context.midiInput = &host;
    context.midiOutput = &midiOut;
    processor.Process(context);
    const std::vector<int> notes = midiOut.Notes(99);
    ASSERT_EQ(int(notes.size()), Max);
    // The buffered event at time 1.0 precedes the host's events at 2.0, so it is kept and the loss
    // falls on a host event.
    EXPECT_EQ(notes.front(), 70);
}

TEST(PluginObject, TwoControlChangesInABlockPublishOnlyTheSecond)
{
    CRig rig(new CFakeDSPCore());
    IAudioProcessor& processor = rig.processor;
    processor.Initialize(Rate, MakeSetup(16));
    auto& last = rig.plugin->GetInternals()->GetMIDIController().GetLastCCMessage();
    int changes = 0;
    Velmo::Tests::CFunctionCommand listener([&] { ++changes; });
    last.GetUpdatedEvent().AddListener(listener);

    Buffers in(2, 16, 1.0f), out(2, 16);
    CEventList host;
    // The low half of the status byte is the channel counted from 0, so 0xB2 is reported as
    // channel 3. Both events differ in channel, controller and value, so a mix of the two would be
    // noticed.
    host.events = {Event(0xB0, 7, 10, 0.0), Event(0xB2, 11, 20, 5.0)};
    ProcessContext context = Block(&in, &out, 16);
    context.midiInput = &host;
    processor.Process(context);
    EXPECT_EQ(last.GetChannel(), 3);
    EXPECT_EQ(last.GetNumber(), 11);
    EXPECT_EQ(last.GetValue(), 20);
    // One notification for the block, not one per event, and it has arrived by the time Process
    // returns.
    EXPECT_EQ(changes, 1);
    last.GetUpdatedEvent().RemoveListener(listener);
}

TEST(PluginObject, WithoutAHostMIDIOutputNothingIsProduced)
{
    CRig rig(new FilterTest::CProbeFilter());
    IAudioProcessor& processor = rig.processor;
    auto& controller = rig.plugin->GetInternals()->GetMIDIController();
    // Both kinds of outgoing message are switched on, so the blocks run with MIDI sending enabled
    // but no target to send to.
    controller.SetMidiOutForProgramChangeEnabled(true);
    controller.SetMidiOutForBankSelectEnabled(true);
    processor.Initialize(Rate, MakeSetup(16));
    Buffers in(2, 16, 1.0f), out(2, 16);
    CEventList host;
    host.events = {Event(0x90, 60, 100, 0.0)};
    ProcessContext context = Block(&in, &out, 16);
    context.midiInput = &host;
    // Null MIDI output and null deferred target: the block runs and nothing is sent.
    for (int i = 0; i < 100; ++i)
        processor.Process(context);
    // Audio still passes through the core at its default factor, so the absent MIDI targets did
    // not stop the block.
    EXPECT_EQ(out.At(0, 0), 1.0f);
}

} // namespace
} // namespace PluginObjectTest
