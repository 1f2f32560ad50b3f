// Exposure over hand-built GUI records: sources that the internals never supply (engine
// control, transport) and descriptors or metadata that the fake core does not make.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/Audio/Plugin/PluginSkinObjects.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/PluginSkin/PluginSkinTestSupport.h"

namespace PluginSkinTest
{
namespace
{

using AppEngine::CSkinModel;
using Audio::Plugin::CGUIConnections;
using Audio::Plugin::ExposePluginObjects;

// The tests point `record` at sources, expose them into a skin model and then look up the model's
// objects by id, to read them, write them or let the manual timer refresh them. `model` is
// declared last, so it is destroyed first, while the timer, the record and the fake engine and
// transport that its objects may refer to are still alive.
class PluginSkinRecord : public testing::Test
{
protected:
    // Sources made in a test body must outlive `skin`: such tests use a skin model of
    // their own, declared after the sources.
    void Expose(AppEngine::ISkinModel& skin, AppEngine::ISkinModelExposure* exposure = nullptr, bool poll = false)
    {
        // `change` goes before `nonTrigger`. Both have the same type, so swapping them would still
        // compile and would exchange the two counts the tests compare.
        ExposePluginObjects(record, skin, exposure, &change, &nonTrigger, nullptr, nullptr, poll);
    }
    void Expose(AppEngine::ISkinModelExposure* exposure = nullptr) { Expose(model, exposure); }

    CCountingCommand change, nonTrigger;
    CFakeTransport transport;
    CFakeEngine engine;
    CGUIConnections record;
    Tests::CManualTimerProvider timer;
    CSkinModel model{&timer, nullptr};
};

TEST_F(PluginSkinRecord, NullSourcesSkipTheirGroups)
{
    // The record is still bare here, so neither an id nor a timer may appear.
    Expose();
    EXPECT_TRUE(Ids(model).empty());
    EXPECT_EQ(timer.GetTimerCount(), 0);

    Core::TValue<double> sampleRate(44100.0);
    // A single source brings in its own id and nothing from the other groups. The commands are
    // null in this call too, which exposure has to accept.
    record.sampleRate = &sampleRate;
    CSkinModel second(&timer, nullptr);
    ExposePluginObjects(record, second, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(Ids(second), (std::set<std::string>{"dsp.sample_rate"}));
    EXPECT_DOUBLE_EQ(ConstParam(second, "dsp.sample_rate")->GetValue(), 44100.0);
}

TEST_F(PluginSkinRecord, AModelWithoutTimerGetsNothing)
{
    Core::TValue<double> sampleRate(44100.0);
    record.sampleRate = &sampleRate;
    // The record does hold a source, so the empty id set can only come from the missing timer.
    CSkinModel noTimer(nullptr, nullptr);
    ExposePluginObjects(record, noTimer, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(Ids(noTimer).empty());
}

TEST_F(PluginSkinRecord, TheIOConfigurationListNamesEveryAlternative)
{
    // The second configuration has no name, so its text is just the channel counts, without the
    // brackets that follow "Stereo".
    Audio::DSP::CIOConfiguration configurations[] = {Audio::DSP::CIOConfiguration(2, 2, "Stereo"),
                                                     Audio::DSP::CIOConfiguration(1, 2)};
    Audio::DSP::CProcessInfo withAlternatives(2, configurations, 0);
    Audio::DSP::CProcessInfo plain(2, 2);
    Core::TValue<int> selected(-1);
    record.selectedIOConfiguration = &selected;
    struct SCase
    {
        const Audio::DSP::IProcessInfo* info;
        const char* firstTexts;
        // The value is an index into the alternatives, with -1 for "Auto". Two alternatives
        // therefore give a maximum of 1, and none gives -1, a range with a single value.
        double max;
    } cases[] = {{&withAlternatives, "Auto;Stereo (2 in-2 out);1 in-2 out", 1}, {&plain, "Auto", -1}};
    for (const SCase& c : cases)
    {
        record.processInfo = c.info;
        CSkinModel skin(&timer, nullptr);
        ExposePluginObjects(record, skin, nullptr, &change, &nonTrigger, nullptr, nullptr, false);
        DataModel::ICaptureParam* config = Param(skin, "dsp.audio_io_configuration");
        ASSERT_NE(config, nullptr);
        const auto& info = config->GetInfo();
        EXPECT_EQ(info.GetMin(), -1);
        EXPECT_EQ(info.GetMax(), c.max);
        EXPECT_EQ(info.GetDefault(), -1);
        EXPECT_EQ(Text(*config), "Auto");
        std::string names;
        // The end is inclusive: the first case visits -1, 0 and 1, the second only -1. The joined
        // texts check the order of the alternatives as well as their wording.
        for (double v = -1; v <= c.max; ++v)
        {
            char* text = nullptr;
            info.GetValueToText()->ValueToText(v, &text);
            names += (names.empty() ? "" : ";") + std::string(text);
            // ValueToText hands over an array made with new[], so the caller has to free it on
            // each pass.
            delete[] text;
        }
        EXPECT_EQ(names, c.firstTexts);
    }
    // Writing stores the chosen configuration and is a state change.
    record.processInfo = &withAlternatives;
    // This model is declared after `selected` and the process infos, so it goes before the sources
    // its param uses.
    CSkinModel skin(&timer, nullptr);
    Expose(skin);
    Param(skin, "dsp.audio_io_configuration")->SetValue(1);
    EXPECT_EQ(selected.GetValue(), 1);
    EXPECT_EQ(change.count, 1);
    EXPECT_EQ(nonTrigger.count, 1);
    // The internals index the configurations with the value: others are refused.
    CDiagnostics diagnostics;
    // With valid values from -1 to 1, -2 is just below the range, 2 is just above it, and -1e300
    // does not fit an int at all. Each refusal logs one line, hence the three lines expected after
    // the loop.
    for (double outside : {-2.0, 2.0, -1e300})
    {
        Param(skin, "dsp.audio_io_configuration")->SetValue(outside);
        EXPECT_EQ(selected.GetValue(), 1) << outside;
        // The param itself must also still show 1, so that the skin does not display a value the
        // source never took.
        EXPECT_EQ(Param(skin, "dsp.audio_io_configuration")->GetValue(), 1) << outside;
    }
    EXPECT_EQ(diagnostics.lines.size(), 3u);
}

TEST_F(PluginSkinRecord, CountsWithoutProcessInfoAreBoundedByTheLargestInt)
{
    // `processInfo` stays null in this test, so there is no channel or bus count to take a maximum
    // from.
    Core::TValue<int> inputs(0), outputs(0), inBusses(0), outBusses(0);
    record.connectedInputsCount = &inputs;
    record.connectedOutputsCount = &outputs;
    record.inputBussesCount = &inBusses;
    record.outputBussesCount = &outBusses;
    CSkinModel skin(&timer, nullptr);
    Expose(skin);
    for (const char* id : {"dsp.connected_inputs_count", "dsp.connected_outputs_count", "dsp.input_busses_count",
                           "dsp.output_busses_count"})
    {
        ASSERT_NE(ConstParam(skin, id), nullptr) << id;
        EXPECT_EQ(ConstParam(skin, id)->GetInfo().GetMax(), 2147483647.0) << id;
    }
}

TEST_F(PluginSkinRecord, EngineControlAndTransportReachTheHost)
{
    // The transport is reached through the engine's GetTransportControl(), so it must be set
    // before the exposure runs.
    engine.transport = &transport;
    record.audioEngineControl = &engine;
    Expose();

    // "dsp.running" is read-only although its wrapper could write.
    EXPECT_EQ(Param(model, "dsp.running"), nullptr);
    // The object does exist and can be read, so the null above means that it refuses write access,
    // not that the id is missing. The value is 1 because the fake engine starts out running.
    EXPECT_EQ(ConstParam(model, "dsp.running")->GetValue(), 1.0);
    Param(model, "dsp.transport.mtc_sync")->SetValue(1);
    EXPECT_TRUE(engine.mtcSync);

    // 0.5 is already enough to switch a two-state param on.
    Param(model, "dsp.transport.playing")->SetValue(0.5);
    EXPECT_TRUE(transport.playing);
    EXPECT_EQ(Text(*Param(model, "dsp.transport.playing")), "Playing");
    // The fraction is cut off, not rounded: 2.9 becomes 2, not 3.
    Param(model, "dsp.transport.position")->SetValue(2.9);
    EXPECT_EQ(transport.position, 2);
    // Numbers an integer cannot hold are not passed on as undefined conversions.
    Param(model, "dsp.transport.position")->SetValue(std::nan(""));
    EXPECT_EQ(transport.position, 2);
    // The value is limited to what an int can hold, not to the descriptor's maximum of 32 checked
    // below.
    Param(model, "dsp.transport.timesig.top")->SetValue(1e300);
    EXPECT_EQ(transport.top, 2147483647);

    // The default of 0 lies below the minimum of 1, so code using this descriptor cannot assume
    // that the default is within the range.
    const auto& top = Param(model, "dsp.transport.timesig.top")->GetInfo();
    EXPECT_EQ(top.GetDefault(), 0);
    EXPECT_EQ(top.GetMin(), 1);
    EXPECT_EQ(top.GetMax(), 32);
    const auto& bpm = Param(model, "dsp.transport.bpm")->GetInfo();
    EXPECT_EQ(bpm.GetDefault(), 100);
    EXPECT_EQ(bpm.GetMin(), 1);
    EXPECT_EQ(bpm.GetMax(), 400);

    // The position has no event: it is polled whatever the poll flag says.
    transport.position = 4800;
    // The fixture's Expose passed `poll` as false and the field was changed without an event, so
    // only polling can deliver 4800 within this one period.
    timer.Advance(50);
    EXPECT_EQ(Param(model, "dsp.transport.position")->GetValue(), 4800);
    // No command on engine or transport objects.
    EXPECT_EQ(change.count, 0);
}

TEST_F(PluginSkinRecord, ThePollFlagDecidesWhetherANotifiedSameValueIsRepublished)
{
    engine.transport = &transport;
    record.audioEngineControl = &engine;
    for (bool poll : {false, true})
    {
        CSkinModel skin(&timer, nullptr);
        CCountingCommand republished;
        ExposePluginObjects(record, skin, nullptr, nullptr, nullptr, nullptr, nullptr, poll);
        DataModel::ICaptureParam* bpm = Param(skin, "dsp.transport.bpm");
        bpm->GetValueChangedEvent().AddListener(republished);
        // The tempo is still 120 when its event fires. Without polling the notification alone
        // republishes it, giving a count of 1; with polling an unchanged value stays quiet, giving
        // 0.
        transport.tempoEvent.Notify();
        timer.Advance(50);
        EXPECT_EQ(republished.count, poll ? 0 : 1) << poll;
        // Now the value changes without an event. Polling finds 90 on the next tick, while the
        // event-driven param keeps showing 120.
        transport.tempo = 90;
        timer.Advance(50);
        EXPECT_EQ(bpm->GetValue(), poll ? 90 : 120) << poll;
        // `republished` is declared after `skin` and so is destroyed first; it has to leave the
        // event before that.
        bpm->GetValueChangedEvent().RemoveListener(republished);
    }
}

TEST_F(PluginSkinRecord, OutputsChangedOnAnotherThreadReachTheSkinOnTheTimer)
{
    // Thread-safe outputs, changed by an "audio thread" while the timer ticks here.
    TParams<DataModel::IConstCaptureParam, DataModel::Objects::CMTCaptureParam> outputs(2);
    // The skin sees these params as read-only, while the test writes them through the concrete
    // type that TParams' operator[] returns.
    record.outputParams = &outputs;
    CSkinModel skin(&timer, nullptr);
    Expose(skin);
    DataModel::IConstCaptureParam* shown = ConstParam(skin, "dsp.output1");
    ASSERT_NE(shown, nullptr);
    CCountingCommand republished;
    shown->GetValueChangedEvent().AddListener(republished);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 2000; ++i)
            outputs[1].SetValue(i % 2 ? 1.0 : 0.5);
        // The last value differs from the two that alternate before it, and `done` is set only
        // afterwards, so the loop below cannot end before 0.25 is stored.
        outputs[1].SetValue(0.25);
        done.store(true);
    });
    while (!done.load())
        timer.Advance(50);
    audio.join();
    // The loop may have ended before a tick saw the final value. One more period after the join
    // makes the result certain.
    timer.Advance(50);
    EXPECT_DOUBLE_EQ(shown->GetValue(), 0.25);
    // How many values are republished depends on how the threads interleave, so only a lower bound
    // can be checked.
    EXPECT_GE(republished.count, 1);
    shown->GetValueChangedEvent().RemoveListener(republished);
}

TEST_F(PluginSkinRecord, CommandsGoOnlyToPersistentInputsAndNonTriggerOnesToNonTriggers)
{
    // Param 0 is made non-persistent, param 1 gets another type and param 2 stays plain, one for
    // each row of the table below.
    CInputParams params(3);
    auto* notPersistent = new DataModel::Objects::CMTSharedMetadata();
    notPersistent->AddPersistentAttribute(false);
    params[0].GetInfo().TakeMetadata(notPersistent, 1);
    params[1].GetInfo().SetType(3);
    record.inputParams = &params;
    CSkinModel skin(&timer, nullptr);
    Expose(skin);

    struct SCase
    {
        const char* id;
        int changes;
        int nonTriggers;
    } cases[] = {{"dsp.input0", 0, 0}, {"dsp.input1", 1, 0}, {"dsp.input2", 1, 1}};
    for (const SCase& c : cases)
    {
        // Both counts restart for each param, so a row sees only the effect of its own write.
        change.count = nonTrigger.count = 0;
        Param(skin, c.id)->SetValue(0.5);
        EXPECT_EQ(change.count, c.changes) << c.id;
        EXPECT_EQ(nonTrigger.count, c.nonTriggers) << c.id;
    }
}

TEST_F(PluginSkinRecord, MetadataParamsOfInputsCarryTheCommands)
{
    CInputParams params(3);
    auto* metadata = new DataModel::Objects::CMTSharedMetadata();
    DataModel::Objects::CMTCaptureParam* locked = metadata->AddLockedAttribute();
    params[0].GetInfo().TakeMetadata(metadata, 1);
    record.inputParams = &params;
    // Only the input itself is exposed, not its locked attribute, yet a change of the attribute
    // must still run the commands.
    CExposure exposure{"dsp.input0"};
    // Declared before the model, which keeps a pointer to it for handing over changes.
    Tests::CManualThreadInvoker modelThread;
    CSkinModel skin(&timer, &modelThread);
    Expose(skin, &exposure);

    // The attribute's change reaches the commands on the model's thread.
    locked->SetValue(locked->GetValue() > 0.5 ? 0.0 : 1.0);
    // The change waits in the invoker until this call, so the counts can be checked only
    // afterwards. The write above flips the current value to make sure that it is a real change.
    modelThread.RunPending();
    EXPECT_EQ(change.count, 1);
    EXPECT_EQ(nonTrigger.count, 1);
}

} // namespace
} // namespace PluginSkinTest
