/*
 * Checks how ExposePluginObjects fills a skin model with objects that show and change the values
 * of a plug-in's internals. The fixture works in two steps: Make builds the internals, connects
 * them to host-side parameters and creates an empty model, then Expose adds the objects. Tests
 * adjust options before Make, and metadata between the two calls. Writes through a skin object
 * arrive at once, while changes made by the internals show only after the manual timer is
 * advanced. The counting commands record which notifications a write caused.
 */
#include <gtest/gtest.h>

#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginSkinObjects.h"
#include "Velmo/DataModel/Objects/CaptureObjectTimerProxy.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/PluginInternals/InternalsTestSupport.h"
#include "Velmo/PluginSkin/PluginSkinTestSupport.h"

namespace PluginSkinTest
{
namespace
{

using AppEngine::CSkinModel;
using Audio::Plugin::ExposePluginObjects;
using InternalsTest::MakeInternals;

// Members are destroyed in reverse order of declaration, and the order matters: the model uses the
// timer, and the internals are connected to the inputs and outputs by raw pointer. Keep the timer
// and the commands declared before the objects that are given their addresses.
class PluginSkinObjects : public testing::Test
{
protected:
    void Make(const Tests::FakeDSPCoreOptions& options = {},
              Audio::Plugin::CAudioPluginConfiguration configuration = {})
    {
        // The host adapter's parameters: "Bypass" and the core's inputs, the core's outputs.
        inputs = std::make_unique<CInputParams>(options.inputParams + 1);
        outputs = std::make_unique<COutputParams>(options.outputParams);
        internals = MakeInternals(settings, options, "AAX", configuration);
        // The internals get plain pointers and the fixture keeps ownership, so both parameter sets
        // must exist before this call and outlive the internals.
        internals->Connect(inputs.get(), outputs.get(), nullptr, nullptr);
        model = std::make_unique<CSkinModel>(&timer, nullptr);
    }
    const Audio::Plugin::IPluginGUIConnections& Record() { return internals->GetGUIConnections(); }
    void Expose(AppEngine::ISkinModelExposure* exposure, bool poll = false)
    {
        // Make must have run first, since both the record and the model are dereferenced here. The
        // model's objects go on using the four commands after this call returns.
        ExposePluginObjects(Record(), *model, exposure, &change, &nonTrigger, &inputMIDI, &outputMIDI, poll);
    }

    Tests::CTestStaticSettings settings;
    Tests::CManualTimerProvider timer;
    CCountingCommand change, nonTrigger, inputMIDI, outputMIDI;
    std::unique_ptr<CInputParams> inputs;
    std::unique_ptr<COutputParams> outputs;
    std::unique_ptr<InternalsTest::CTestInternals> internals;
    // Destroyed before the internals, whose objects it shows.
    std::unique_ptr<CSkinModel> model;
};

// A null exposure means no filter. The options and configuration flags add sources that the
// default setup lacks, so that their groups can be checked as well.
TEST_F(PluginSkinObjects, WithoutExposureEveryGroupWhoseSourceExistsIsCreated)
{
    Tests::FakeDSPCoreOptions options;
    options.inputString = true;
    options.inputCustomProperty = true;
    options.outputString = true;
    options.dspState = true;
    Audio::Plugin::CAudioPluginConfiguration configuration;
    configuration.hasCpuMeter = true;
    configuration.hasAudioIOConfig = true;
    Make(options, configuration);
    Expose(nullptr);

    // The ids are a set, so a count is 0 or 1. The default core gives three host inputs, which is
    // why dsp.input2 is expected and dsp.input3 is not.
    const std::set<std::string> ids = Ids(*model);
    for (const char* id :
         {"dsp.sample_rate", "dsp.max_block_size", "dsp.audio_io_configuration", "dsp.connected_inputs_count",
          "dsp.connected_outputs_count", "dsp.input_busses_count", "dsp.output_busses_count", "dsp.latency",
          "dsp.state", "dsp.load", "dsp.max_load", "dsp.input0", "dsp.input0.paused", "dsp.input2",
          "dsp.output0", "dsp.output0.paused", "dsp.input_string0", "dsp.input_string0.paused",
          "dsp.input_property0", "dsp.output_string0", "midi.last_message", "midi.last_message.channel",
          "midi.last_message.cc", "midi.input0.channel", "midi.input1.cc", "midi.input2.min", "midi.input2.max",
          "midi.input2.enabled", "midi.output0.enabled"})
        EXPECT_EQ(ids.count(id), 1u) << id;
    // No engine control in this configuration: no engine or transport objects.
    for (const char* id : {"dsp.running", "dsp.transport.playing", "dsp.transport.position", "dsp.input3"})
        EXPECT_EQ(ids.count(id), 0u) << id;
}

TEST_F(PluginSkinObjects, OnlyExposedIdsAreCreatedButTheLastMessageAlways)
{
    Tests::FakeDSPCoreOptions options;
    // Four core inputs plus the added one make five, so dsp.input3 exists here, unlike in the
    // default setup.
    options.inputParams = 4;
    Make(options);
    CExposure exposure{"dsp.input3"};
    Expose(&exposure);

    // The whole set is compared, so an extra object fails the test, even the pause companion of
    // the exposed input.
    EXPECT_EQ(Ids(*model), (std::set<std::string>{"dsp.input3", "midi.last_message"}));
    // The message object offers the refresh period of the message copy.
    auto* refresh = static_cast<Core::IRefreshTime*>(
        Find(*model, "midi.last_message")->GetInterface(DataModel::InterfaceIds::RefreshTime));
    // GetInterface answers by id and static_cast checks nothing at run time, so the type cast to
    // must be the one that belongs to the id.
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->GetRefreshTime(), 50);
    // Only the proxy's timer and the message's; nothing was made for the rest.
    EXPECT_EQ(timer.GetTimerCount(), 2);
}

TEST_F(PluginSkinObjects, ObjectsReadAndWriteThroughToTheInternals)
{
    Make();
    Expose(nullptr);
    auto& inputs = *Record().GetInputParams();
    DataModel::ICaptureParam* input = Param(*model, "dsp.input1");
    ASSERT_NE(input, nullptr);

    // A write reaches the internals at once and is announced on the writer's thread.
    input->SetValue(0.25);
    // The timer has not been advanced yet, which proves that the write does not wait for a tick.
    EXPECT_DOUBLE_EQ(inputs.GetAt(1)->GetValue(), 0.25);
    EXPECT_EQ(change.count, 1);
    EXPECT_EQ(nonTrigger.count, 1);

    // A change made by the internals reaches the skin on the next tick.
    int seen = 0;
    CCountingCommand listener;
    input->GetValueChangedEvent().AddListener(listener);
    // This write goes straight to the source and bypasses the skin object, which therefore still
    // shows 0.25 until the timer advances.
    inputs.GetAt(1)->SetValue(0.75);
    EXPECT_DOUBLE_EQ(input->GetValue(), 0.25);
    timer.Advance(50);
    EXPECT_DOUBLE_EQ(input->GetValue(), 0.75);
    seen = listener.count;
    EXPECT_EQ(seen, 1);
    // The listener is a local, while the model lives until the fixture is destroyed. Left
    // registered, it would dangle in the event.
    input->GetValueChangedEvent().RemoveListener(listener);

    // The sample rate follows the internals' value, read-only.
    internals->GetSampleRateValue().SetValue(48000.0);
    timer.Advance(50);
    DataModel::IConstCaptureParam* rate = ConstParam(*model, "dsp.sample_rate");
    ASSERT_NE(rate, nullptr);
    // Read-only means that the writable lookup finds nothing under this id while the const lookup
    // succeeds.
    EXPECT_EQ(Param(*model, "dsp.sample_rate"), nullptr);
    EXPECT_DOUBLE_EQ(rate->GetValue(), 48000.0);
    EXPECT_STREQ(rate->GetInfo().GetUnit(), "Hz");
}

TEST_F(PluginSkinObjects, PauseCompanionsStopAndResumeTheirProxy)
{
    Make();
    Expose(nullptr);
    auto& inputs = *Record().GetInputParams();
    DataModel::ICaptureParam* paused = Param(*model, "dsp.input0.paused");
    ASSERT_NE(paused, nullptr);
    EXPECT_STREQ(paused->GetInfo().GetName(), "dsp.input0.paused");
    EXPECT_STREQ(ConstParam(*model, "dsp.output0.paused")->GetInfo().GetName(), "dsp.output0");

    paused->SetValue(1.0);
    EXPECT_DOUBLE_EQ(paused->GetValue(), 1.0);
    inputs.GetAt(0)->SetValue(1.0);
    // Two periods of 50 pass, so a running proxy would have picked up the 1.0. The old 0.0 shows
    // that the pause holds.
    timer.Advance(100);
    EXPECT_DOUBLE_EQ(Param(*model, "dsp.input0")->GetValue(), 0.0);
    paused->SetValue(0.0);
    // A change made during the pause is not lost: one period after resuming, the proxy shows the
    // source's current value.
    timer.Advance(50);
    EXPECT_DOUBLE_EQ(Param(*model, "dsp.input0")->GetValue(), 1.0);
}

TEST_F(PluginSkinObjects, MIDISettingObjectsAreNamedAfterTheirParameter)
{
    Make();
    Expose(nullptr);
    auto& inputs = *Record().GetInputParams();
    const auto& paramInfo = static_cast<const DataModel::ICaptureParam*>(inputs.GetAt(2))->GetInfo();
    const std::string name = paramInfo.GetName();

    DataModel::ICaptureParam* enabled = Param(*model, "midi.input2.enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(std::string(enabled->GetInfo().GetName()), name + " Enabled");
    EXPECT_EQ(Text(*enabled), "Off");
    DataModel::ICaptureParam* min = Param(*model, "midi.input2.min");
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(std::string(min->GetInfo().GetName()), name + " min");
    // The limits are in the parameter's own units, so the range of the min object equals the range
    // of the parameter.
    EXPECT_DOUBLE_EQ(min->GetInfo().GetMin(), paramInfo.GetMin());
    EXPECT_DOUBLE_EQ(min->GetInfo().GetMax(), paramInfo.GetMax());
    EXPECT_EQ(Param(*model, "midi.input2.cc")->GetInfo().GetDefault(), 65);

    // A write reaches the setting and fires the MIDI command of its side.
    Audio::Plugin::IMIDICCSetting& setting = *Record().GetMIDIController()->GetInputCCSettings().GetAt(2);
    // The channel is a whole number and the fraction is cut off: 5.7 becomes 5, where rounding
    // would give 6.
    Param(*model, "midi.input2.channel")->SetValue(5.7);
    EXPECT_EQ(setting.GetChannel(), 5);
    // The object shows what the setting kept.
    EXPECT_EQ(Param(*model, "midi.input2.channel")->GetValue(), 5);
    // A write to an input setting counts once for the input side and once for the general change
    // command, and leaves the output side alone.
    EXPECT_EQ(inputMIDI.count, 1);
    EXPECT_EQ(outputMIDI.count, 0);
    EXPECT_EQ(change.count, 1);
    Param(*model, "midi.output0.enabled")->SetValue(1.0);
    EXPECT_TRUE(Record().GetMIDIController()->GetOutputCCSettings().GetAt(0)->IsMIDIEnabled());
    EXPECT_EQ(outputMIDI.count, 1);
}

TEST_F(PluginSkinObjects, CCSettingsBeyondTheParametersAreNotExposed)
{
    // A host adapter that gives fewer parameters than the core has inputs.
    inputs = std::make_unique<CInputParams>(1);
    // Built by hand because Make always creates one parameter more than the core has inputs, so it
    // cannot produce a shortage.
    internals = MakeInternals(settings, {}, "AAX");
    // The outputs are null on purpose: without output parameters no midi.output object may appear,
    // as the last check confirms.
    internals->Connect(inputs.get(), nullptr, nullptr, nullptr);
    model = std::make_unique<CSkinModel>(&timer, nullptr);
    // A precondition of the test: with only one setting there would be nothing beyond the
    // parameters to leave out.
    ASSERT_GT(Record().GetMIDIController()->GetInputCCSettings().GetCount(), 1);
    Expose(nullptr);
    const std::set<std::string> ids = Ids(*model);
    EXPECT_EQ(ids.count("midi.input0.channel"), 1u);
    // A setting with index 1 exists, but the single parameter has index 0, so there is no
    // parameter to pair it with.
    EXPECT_EQ(ids.count("midi.input1.channel"), 0u);
    EXPECT_EQ(ids.count("midi.output0.channel"), 0u);
}

TEST_F(PluginSkinObjects, AReadOnlyCustomPropertyIsAlsoWritableUnderItsRwId)
{
    Tests::FakeDSPCoreOptions options;
    options.inputCustomProperty = true;
    Make(options);
    auto* info = dynamic_cast<DataModel::CObjectInfo*>(&Record().GetInputCustomProperties()->GetAt(0)->GetInfo());
    ASSERT_NE(info, nullptr);
    auto* metadata = new DataModel::Objects::CMTSharedMetadata();
    // Marked read-only between Make and Expose, so that the attribute is in place when the objects
    // for the property are created.
    metadata->AddReadOnlyAttribute();
    info->TakeMetadata(metadata, 1);
    Expose(nullptr);

    namespace Ids = DataModel::InterfaceIds;
    // Inside this test Ids now names the interface id namespace and hides the helper of that name,
    // so Ids(*model) cannot be called here.
    Runtime::IDynamicObject* plain = Find(*model, "dsp.input_property0");
    Runtime::IDynamicObject* writable = Find(*model, "dsp.input_property0.rw");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(writable, nullptr);
    // The plain id refuses the writable interface and offers only the const one, so a skin bound
    // to it can show the property but not change it.
    EXPECT_EQ(plain->GetInterface(Ids::CaptureCustomProperty), nullptr);
    EXPECT_NE(plain->GetInterface(Ids::ConstCaptureCustomProperty), nullptr);
    EXPECT_NE(writable->GetInterface(Ids::CaptureCustomProperty), nullptr);
    // The pause switch belongs to the writable proxy.
    Param(*model, "dsp.input_property0.paused")->SetValue(1);
    auto* proxy = static_cast<Core::IRefreshTime*>(writable->GetInterface(Ids::RefreshTime));
    ASSERT_NE(proxy, nullptr);
    using WritableProxy = DataModel::TCaptureObjectTimerProxy<const DataModel::Objects::IDynamicPropertyValue&,
                                                              DataModel::Objects::IConstCustomPropertyInfo>;
    // IsPaused belongs to the concrete proxy class, not to the interface. The dynamic_cast yields
    // null unless the template arguments match the proxy's real type exactly.
    EXPECT_TRUE(dynamic_cast<WritableProxy*>(proxy)->IsPaused());
}

TEST_F(PluginSkinObjects, EngineValuesCarryTheirDescriptors)
{
    Make();
    Expose(nullptr);
    internals->GetConnectedInputsCountValue().SetValue(2);
    internals->GetLatencyValue().SetValue(512);
    // Both values were set on the internals' side, so one period has to pass before the skin
    // objects show them.
    timer.Advance(50);
    DataModel::IConstCaptureParam* inputsCount = ConstParam(*model, "dsp.connected_inputs_count");
    ASSERT_NE(inputsCount, nullptr);
    // The text follows each value's own descriptor: the count 2 prints with two decimals, the
    // latency 512 below with none.
    EXPECT_EQ(Text(*inputsCount), "2.00");
    EXPECT_DOUBLE_EQ(inputsCount->GetInfo().GetMax(), 2.0);
    DataModel::IConstCaptureParam* latency = ConstParam(*model, "dsp.latency");
    EXPECT_EQ(ValueText(latency->GetInfo(), latency->GetValue()), "512");
    EXPECT_STREQ(latency->GetInfo().GetUnit(), "spl");
}

TEST_F(PluginSkinObjects, TheSkinModelOwnsEverythingAndReleasesItsTimers)
{
    Tests::FakeDSPCoreOptions options;
    options.inputString = true;
    options.outputString = true;
    Make(options);
    Expose(nullptr);
    // Makes the later check for zero meaningful by showing that many timers were running before
    // the model went away.
    EXPECT_GT(timer.GetTimerCount(), 10);
    // The record belongs to the internals, not to the model, so this reference stays valid after
    // the reset below.
    auto& inputs = *Record().GetInputParams();

    model.reset();
    EXPECT_EQ(timer.GetTimerCount(), 0);
    // The sources live on, without listeners of the skin.
    inputs.GetAt(1)->SetValue(0.1);
    // Zero shows two things: exposing the objects did not fire the command, and neither did a
    // write to the source once the model was gone.
    EXPECT_EQ(change.count, 0);
}

} // namespace
} // namespace PluginSkinTest
