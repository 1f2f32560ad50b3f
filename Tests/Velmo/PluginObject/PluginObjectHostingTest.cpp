/*
 * Runs whole plug-in objects around fake DSP cores and looks at them from the host's side. The
 * state tests carry values from one instance to another, through a data stream and through a
 * preset file. The wrapper test puts a second, non-processing view on a running plug-in and checks
 * that params, bypass and state are common to both. The slot test wraps a plug-in in a property
 * value and lets a hosting slot process audio through it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Support/FunctionCommand.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/Plugin/HostedPluginSlot.h"
#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/PluginObject/PluginObjectTestSupport.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace PluginObjectTest
{
namespace
{

using Audio::Plugin::CAudioPluginCoreWrapper;

// Instance a saves and instance b loads, each with its own core, so a value seen in b can have
// travelled only through the stream.
TEST(PluginObjectState, StateRoundTripsThroughThePluginSerialization)
{
    Velmo::Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.dspState = true;
    auto* coreA = new CFakeDSPCore(options);
    auto a = MakePlugin(settings, coreA);
    a->GetAudioProcessor()->Initialize(Rate, MakeSetup(16));
    Buffers in(2, 16, 1.0f), out(2, 16);
    a->GetAudioProcessor()->Process(Block(&in, &out, 16));
    a->GetAudioProcessor()->SetParamValue(1, 0.8);
    a->GetAudioProcessor()->SetParamValue(2, 0.1);
    // The live DSP state as processing left it, saved by a state update.
    coreA->liveState = 42;
    // Takes the live value over into the core's saved state, which is what Serialize then writes.
    // Without it the 42 would not be in the stream.
    a->GetAudioProcessor()->UpdateState();
    EXPECT_EQ(coreA->state.value, 42);
    Serialization::CXmlDataObject written("Preset", 0);
    ASSERT_TRUE(a->Serialize(written));

    auto* coreB = new CFakeDSPCore(options);
    auto b = MakePlugin(settings, coreB);
    IAudioProcessor& processor = *b->GetAudioProcessor();
    processor.Initialize(Rate, MakeSetup(16));
    ASSERT_TRUE(b->DeSerialize(written));
    EXPECT_DOUBLE_EQ(processor.GetParams().GetAt(1)->GetValue(), 0.8);
    EXPECT_DOUBLE_EQ(processor.GetParams().GetAt(2)->GetValue(), 0.1);

    // A state update between the load and the next block keeps the loaded DSP state, which
    // the block then restores into the core.
    processor.UpdateState();
    processor.Process(Block(&in, &out, 16));
    EXPECT_EQ(coreB->liveState, 42);
    // The core counts its params one lower than the plug-in does: 1 and 2 in the plug-in's list
    // are 0 and 1 here.
    EXPECT_DOUBLE_EQ(coreB->paramValues[0], 0.8);
    EXPECT_DOUBLE_EQ(coreB->paramValues[1], 0.1);
}

TEST(PluginObjectState, PresetsGoThroughTheInternalsPresetsManager)
{
    Velmo::Tests::CTemporaryFolder folder;
    Velmo::Tests::CTestStaticSettings settings(folder.Path() + "/");
    // Writing a placeholder creates the folder that the preset is saved into.
    folder.WriteFile("data/Presets/.keep");
    auto a = MakePlugin(settings, new CFakeDSPCore());
    Audio::Plugin::IPresetsManager* presets = a->GetPresetsManager();
    // The manager is the internals object itself; the cast brings both sides to the same base
    // pointer for the comparison.
    ASSERT_EQ(presets, static_cast<Audio::Plugin::IPresetsManager*>(a->GetInternals()));
    a->GetAudioProcessor()->SetParamValue(1, 0.9);
    const std::string path = settings.paths.factoryPresets + "Bright.preset";
    ASSERT_TRUE(presets->SavePreset(path.c_str(), nullptr));
    // Moves the value off 0.9, so that the load has something to restore.
    a->GetAudioProcessor()->SetParamValue(1, 0.2);
    ASSERT_TRUE(presets->LoadPreset(path.c_str(), nullptr));
    EXPECT_DOUBLE_EQ(a->GetAudioProcessor()->GetParams().GetAt(1)->GetValue(), 0.9);

    // A new instance finds the file among its factory presets and loads it from there.
    auto b = MakePlugin(settings, new CFakeDSPCore());
    Containers::IVector<Audio::Plugin::IPreset>* factory = b->GetFactoryPresets();
    ASSERT_NE(factory, nullptr);
    // Only the saved preset counts; the placeholder file must not show up in the list. The name
    // checked below is the file name without its extension.
    ASSERT_EQ(factory->GetCount(), 1);
    EXPECT_STREQ(factory->GetAt(0)->GetName(), "Bright");
    EXPECT_TRUE(factory->GetAt(0)->Load());
    EXPECT_DOUBLE_EQ(b->GetAudioProcessor()->GetParams().GetAt(1)->GetValue(), 0.9);
}

// The host's processor and the wrapper's are two views of one plug-in. Whatever is set through one
// must be visible in the other, while audio runs through the host's alone.
TEST(PluginCoreWrapper, ShowsTheRunningPluginWithoutProcessing)
{
    auto* core = new CFakeDSPCore();
    core->gain = 2.0f;
    CRig rig(core);
    CAudioPluginFromCore& plugin = *rig.plugin;
    IAudioProcessor& host = rig.processor;
    host.Initialize(Rate, MakeSetup(16));
    auto wrapper = std::make_unique<CAudioPluginCoreWrapper>(plugin.GetInternals());
    IAudioProcessor& view = *wrapper->GetAudioProcessor();

    EXPECT_EQ(&wrapper->GetProductInfo(), &plugin.GetProductInfo());
    EXPECT_EQ(wrapper->GetFactoryPresets(), plugin.GetFactoryPresets());
    EXPECT_EQ(wrapper->GetPresetsManager(), plugin.GetPresetsManager());
    EXPECT_EQ(wrapper->GetEditor(), nullptr);
    EXPECT_EQ(&view.GetCurrentIOConfiguration(), &host.GetCurrentIOConfiguration());

    // Its parameters are the plug-in's thread-safe input parameters, which the host's
    // shadows follow.
    ASSERT_EQ(view.GetParams().GetCount(), 3);
    EXPECT_EQ(host.GetParams().GetCount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.GetParams().GetAt(i), plugin.GetInternals()->GetGUIConnections().GetInputParams()->GetAt(i));
    // With three params, 3 is just past the end and -1 before the start. Both calls have to be
    // ignored without harm to the valid one that follows.
    view.SetParamValue(3, 1.0);
    view.SetParamValue(-1, 1.0);
    view.SetParamValue(1, 0.3);
    // No block has been processed since the change, so the host's value follows at once and does
    // not wait for audio.
    EXPECT_DOUBLE_EQ(host.GetParams().GetAt(1)->GetValue(), 0.3);

    // Bypass through either object is seen by both.
    int notified = 0;
    Velmo::Tests::CFunctionCommand listener([&] { ++notified; });
    view.GetBypassChangedEvent().AddListener(listener);
    host.SetBypass(true);
    EXPECT_TRUE(view.IsBypassed());
    view.SetBypass(false);
    // Repeats the current value and must not notify. The host's true and the view's first false
    // make up the 2 expected.
    view.SetBypass(false);
    EXPECT_FALSE(host.IsBypassed());
    EXPECT_EQ(notified, 2);
    view.GetBypassChangedEvent().RemoveListener(listener);

    // Running the wrapper produces nothing.
    const int blocks = core->processCount;
    // Output starts at -1, which tells an untouched buffer from one filled with silence.
    Buffers in(2, 16, 1.0f), out(2, 16, -1.0f);
    view.Initialize(Rate, MakeSetup(16));
    view.StartProcessing();
    view.Process(Block(&in, &out, 16));
    view.StopProcessing();
    EXPECT_EQ(out.At(0, 0), -1.0f);
    EXPECT_EQ(core->processCount, blocks);

    // Its state is the plug-in's.
    Serialization::CXmlDataObject state("Preset", 0);
    ASSERT_TRUE(wrapper->Serialize(state));
    // Changes the value through the host after saving 0.3 through the wrapper; loading through the
    // wrapper must then undo it in the host.
    host.SetParamValue(1, 0.7);
    ASSERT_TRUE(wrapper->DeSerialize(state));
    EXPECT_DOUBLE_EQ(host.GetParams().GetAt(1)->GetValue(), 0.3);

    // Destroying it leaves the plug-in running.
    wrapper.reset();
    // The host was initialized before the wrapper ran its own initialize, start and stop, and must
    // still process without being set up again. Input 1 times the core's gain of 2 gives the 2
    // expected in the output.
    host.SetBypass(false);
    host.Process(Block(&in, &out, 16));
    EXPECT_EQ(core->processCount, blocks + 1);
    EXPECT_EQ(out.At(0, 0), 2.0f);
}

// A property value that carries a plug-in object, as hosted plug-in values do.
class CPluginValue : public DataModel::Objects::IDynamicPropertyValue
{
public:
    explicit CPluginValue(Audio::Plugin::IAudioPlugin* plugin) : plugin(plugin) {}
    const void* GetInterface(const char* id) const override
    {
        // Ids are compared by text, not by address. The pointer leaves as void*, so the receiver
        // must cast it back to exactly IAudioPlugin, the type it is stored as.
        return std::strcmp(id, Audio::Plugin::IAudioPlugin::InterfaceId) == 0 ? plugin : nullptr;
    }
    void* GetInterface(const char* id) override
    {
        // The cast to const selects the other overload; without it this function would call itself
        // forever.
        return const_cast<void*>(static_cast<const CPluginValue*>(this)->GetInterface(id));
    }
    IDynamicPropertyValue* Clone() const override { return nullptr; }
    bool IsEqual(const IDynamicPropertyValue& other) const override { return &other == this; }
    const char* GetTypeId() const override { return "PluginValue"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    Audio::Plugin::IAudioPlugin* plugin;
};

TEST(PluginObjectInSlot, AHostedSlotDrivesThePluginObject)
{
    FilterTest::ProbeOptions options;
    options.latency = 2;
    options.tail = 9;
    options.factor = 2.0f;
    CRig rig(new FilterTest::CProbeFilter(options));
    rig.processor.Initialize(Rate, MakeSetup(8));

    using Item = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&, Core::OwnedPtr<CPluginValue>>;
    // The item owns the value, and the value only points to the plug-in, so letting go of the item
    // leaves the rig's plug-in alone.
    auto* item = new Item(new CPluginValue(rig.plugin.get()));
    Audio::DSP::CHostedPluginSlot slot;
    slot.SetPlugin(item);
    // Gives up the creator's reference. The slot is used from here on and depends on the reference
    // it holds itself.
    item->Release();
    EXPECT_EQ(slot.GetProcessor(), &rig.processor);
    slot.UpdateLatency();
    EXPECT_EQ(slot.GetLatency(), 2);
    EXPECT_EQ(slot.GetTailSize(), 9);
    EXPECT_EQ(slot.GetChannelLatency(1), 2);
    // The plug-in handles channels 0 and 1. Channel 2 bypasses it and therefore has no latency.
    EXPECT_EQ(slot.GetChannelLatency(2), 0);
    EXPECT_FALSE(slot.ProducesOutputWithoutInput());

    // Two channels through the plug-in (delayed by its latency); the third carries its input.
    Buffers in(3, 8), out(3, 8), scratch(3, 8);
    // Channels carry the constants 1, 2 and 3, so each output value shows which input it came
    // from.
    for (int ch = 0; ch < 3; ++ch)
        std::fill_n(in[ch], 8, float(ch + 1));
    slot.Process(Block(&in, &out, 8), &scratch);
    // With a latency of 2, samples 0 and 1 are silent and sample 2 is the first input doubled: 1 *
    // 2 = 2. Channel 1 gives 2 * 2 = 4, and channel 2 has its 3 from sample 0 on, neither delayed
    // nor scaled.
    EXPECT_EQ(out.At(0, 1), 0.0f);
    EXPECT_EQ(out.At(0, 2), 2.0f);
    EXPECT_EQ(out.At(1, 7), 4.0f);
    EXPECT_EQ(out.At(2, 0), 3.0f);
    slot.Clear();
}

} // namespace
} // namespace PluginObjectTest
