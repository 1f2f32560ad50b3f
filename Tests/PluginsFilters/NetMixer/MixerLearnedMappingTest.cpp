// A hosted parameter assigned to a mixer control by touching it: the assign action of the
// slot "dsp.input_property0" writes the mapping table that the mixer applies, so that moving
// "Control 01" drives the parameter of the plug-in in strip 1's first slot; through the whole
// plug-in, a MIDI control change set on "Control 01" moves the learned parameter.

#include <map>
#include <memory>
#include <string>

#include "ChainTestPlugin.h"
#include "MixerTestFixture.h"
#include "Support/ManualThreadInvoker.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/FilterTestSupport.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginLearningActions.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Tests
{
namespace
{

using Audio::PluginHost::CBuiltInPluginPropertyValue;
using Audio::PluginHost::CParamsMappingTable;
using ValueItem = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&,
                                       Core::OwnedPtr<DataModel::Objects::IDynamicPropertyValue>>;

// The skin objects the assign action works on.
struct SAssignModel : AppEngine::IAppModelConnect
{
    // Handed out by GetThreadInvoker; work posted here waits until a test calls RunPending.
    CManualThreadInvoker invoker;
    DataModel::Objects::CCaptureCustomProperty slot{nullptr}, map{nullptr};
    DataModel::Objects::CAction guiBegin, guiEnd;
    // Owns the wrappers, which point at the members above. Being declared last, it is destroyed
    // first, so no wrapper outlives what it points to.
    std::map<std::string, std::unique_ptr<Runtime::CDynamicObject>> objects;

    SAssignModel()
    {
        Add<DataModel::IConstCaptureCustomProperty>("dsp.input_property0", &slot);
        Add<DataModel::ICaptureCustomProperty>("Params Map", &map);
        Add<DataModel::Objects::IConstAction>("gui.BeginCapture", &guiBegin);
        Add<DataModel::Objects::IConstAction>("gui.EndCapture", &guiEnd);
    }
    template <class I, class T> void Add(const char* id, T* object)
    {
        auto* dynamic = new Runtime::CDynamicObject();
        dynamic->AddInterface<I>(object, 0);
        objects[id].reset(dynamic);
    }
    Runtime::IDynamicObject* GetObject(const char* id) override
    {
        // A null id is swapped for a literal, since building a std::string from null is undefined.
        // An unregistered id gives nullptr.
        auto it = objects.find(id ? id : "");
        return it != objects.end() ? it->second.get() : nullptr;
    }
    System::IThreadInvoker* GetThreadInvoker() override { return &invoker; }
    System::ITimerProvider* GetTimerProvider() override { return nullptr; }
};

class MixerLearnedMapping : public CMixerTest
{
protected:
    // The assign action of slot 0 on row 0, learning; a touch of `param` then maps it.
    const CParamsMappingTable* Assign(SAssignModel& model, DataModel::ICaptureParam& param, double value)
    {
        Audio::PluginHost::CAssignPluginParametersActionFactory factory;
        Containers::CNamedAttributes attributes;
        attributes.SetValue("plugin_property_id", "dsp.input_property0");
        attributes.SetValue("param_mapping_property_id", "Params Map");
        attributes.SetValue("mapped_parameter_index", "0");
        std::unique_ptr<AppEngine::ICustomAction> action(factory.CreateAction(attributes));
        EXPECT_TRUE(action && action->Connect(model));
        // EXPECT_TRUE does not leave the function, so a failed creation has to return here before
        // Execute.
        if (!action)
            return nullptr;
        // Learning must be on before the touch, which is a complete begin, set and end sequence.
        // The pending work then runs while the action is still connected, and the queue is drained
        // again after Disconnect.
        action->Execute();
        param.BeginCapture();
        param.SetValue(value);
        param.EndCapture();
        model.invoker.RunPending();
        action->Disconnect();
        model.invoker.RunPending();
        // Points into the value held by model.map: the table stays valid after the action is gone,
        // but not after the model is destroyed or the map gets a new value.
        return static_cast<const CParamsMappingTable*>(model.map.GetValue().GetInterface(CParamsMappingTable::ClassId));
    }
};

// A MIDI event of three bytes at the start of a block.
class CControlChange : public Containers::IConstVector<Audio::MIDI::IConstMIDIEvent>
{
public:
    // The size is set first so that three bytes exist before they are written. 0xB0 is a control
    // change on the first channel; number and value must be 0 to 127, as nothing masks them.
    CControlChange(int number, int value)
    {
        event.SetSize(3);
        event.GetBytes()[0] = 0xB0;
        event.GetBytes()[1] = static_cast<unsigned char>(number);
        event.GetBytes()[2] = static_cast<unsigned char>(value);
        event.SetTime(0.0);
    }
    int GetCount() const override { return 1; }
    const Audio::MIDI::IConstMIDIEvent* GetAt(int) const override { return &event; }

private:
    Audio::MIDI::CMIDIEvent event;
};

// Learns Level onto row 0, hands slot and table to the mixer, then moves two controls. The checks
// read plugin->processor, so the cloned slot value given to the mixer must still refer to this
// very plug-in instance.
TEST_F(MixerLearnedMapping, ATouchedParameterIsDrivenByTheControlItWasAssignedTo)
{
    // The plug-in in strip 1's first slot, as the skin sees it and as the mixer runs it.
    auto* plugin = new Chain::CFilterPlugin(new Audio::DSP::Filters::CPhaseFlipFilter(2));
    CBuiltInPluginPropertyValue value;
    value.SetPlugin(plugin, "{00000000-0000-0000-0000-000000000001}");
    SAssignModel model;
    model.slot.SetValue(value);

    Audio::PluginHost::CAssignPluginParametersActionFactory factory;
    Containers::CNamedAttributes attributes;
    attributes.SetValue("plugin_property_id", "dsp.input_property0");
    attributes.SetValue("param_mapping_property_id", "Params Map");
    attributes.SetValue("mapped_parameter_index", "0");
    // Declared after `model`, so it is destroyed before the objects it is connected to.
    std::unique_ptr<AppEngine::ICustomAction> action(factory.CreateAction(attributes));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->Connect(model));
    action->Execute();
    plugin->processor.params.param.BeginCapture();
    plugin->processor.params.param.SetValue(3.0);
    plugin->processor.params.param.EndCapture();
    model.invoker.RunPending();
    action->Execute();
    const auto* table =
        static_cast<const CParamsMappingTable*>(model.map.GetValue().GetInterface(CParamsMappingTable::ClassId));
    ASSERT_NE(table, nullptr);

    // The mixer takes the slot and the table as the plug-in model hands them over.
    auto* slotItem = new ValueItem(value.Clone());
    // The item owns its value, so it gets a clone; the original table remains with model.map.
    auto* mapItem = new ValueItem(table->Clone());
    // With old flags cleared, the two properties set here are the ones UpdateInputs sees as
    // changed: index 0 is the slot and 68 the mapping table.
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(0, slotItem);
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][0].SetDirty();
    properties.customPropertyValues.SetValue(68, mapItem);
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][68].SetDirty();
    mixer->UpdateInputs(properties);
    slotItem->Release();
    mapItem->Release();

    // -1 is no parameter index, so a 0 read afterwards comes from the next control move and not
    // from the learning touch.
    plugin->processor.lastSetIndex = -1;
    Set({{PluginsFilters::CNetMixer::PosMacroFirst, 50}});
    EXPECT_EQ(plugin->processor.lastSetIndex, 0);
    EXPECT_DOUBLE_EQ(plugin->processor.lastSetValue, 5.0) << "half of Level's 0..10";
    // Another control drives nothing.
    plugin->processor.lastSetIndex = -1;
    Set({{PluginsFilters::CNetMixer::PosMacroFirst + 1, 100}});
    EXPECT_EQ(plugin->processor.lastSetIndex, -1);
    action->Disconnect();
}

TEST_F(MixerLearnedMapping, AControlChangeOnTheControlMovesTheLearnedParameter)
{
    // The whole plug-in: internals over a mixer core, its MIDI CC 20 set on "Control 01".
    CTestStaticSettings settings;
    Audio::Plugin::CAudioPluginConfiguration configuration;
    configuration.dspCore = new PluginsFilters::CNetMixerPlugin();
    Audio::Plugin::CAudioPluginFromCore mixerPlugin(
        new Audio::Plugin::CAudioPluginInternalsBase(configuration, &settings, "SelfBuiltin"));
    Audio::Plugin::CAudioPluginInternalsBase& internals = *mixerPlugin.GetInternals();
    // "Control 01" found by name, as the MIDI settings dialog lists the params.
    int control01 = -1;
    // The index found among the params also selects the CC setting, so both lists must be in the
    // same order. The search ends at the first match, and the assertion below stops a miss from
    // being used as index -1.
    for (int i = 0; i < internals.GetInputParams()->GetCount() && control01 < 0; ++i)
        if (std::string(internals.GetInputParams()->GetAt(i)->GetInfo().GetName()) == "Control 01")
            control01 = i;
    ASSERT_GE(control01, 0);
    Audio::Plugin::IMIDICCSetting& cc = *internals.GetMIDIController().GetInputCCSettings().GetAt(control01);
    cc.SetType(Audio::Plugin::MIDICCTypeCC);
    cc.SetChannel(0);
    cc.SetNumber(20);
    // The CC's 0 to 127 is spread over the control's 0 to 100: 127 gives 100, which the table
    // turns into 10.0 on Level, and 0 gives 0.0.
    cc.SetMin(0.0);
    cc.SetMax(100.0);
    cc.SetMIDIEnabled(true);

    // A plug-in in strip 1's first slot, its "Level" learned onto row 0 by touching it.
    auto* plugin = new Chain::CFilterPlugin(new Audio::DSP::Filters::CPhaseFlipFilter(2));
    CBuiltInPluginPropertyValue value;
    value.SetPlugin(plugin, "{00000000-0000-0000-0000-000000000001}");
    SAssignModel model;
    model.slot.SetValue(value);
    // 3.0 is neither end of Level's range, so the 10.0 and 0.0 checked below can't be left over
    // from learning.
    const CParamsMappingTable* table = Assign(model, plugin->processor.params.param, 3.0);
    ASSERT_NE(table, nullptr);
    // The same two indices as in the test above, here set through the internals and before
    // processing starts.
    internals.GetInputCustomProperties()[0].SetValue(value);
    internals.GetInputCustomProperties()[68].SetValue(*table);

    Audio::Plugin::IAudioProcessor& processor = *mixerPlugin.GetAudioProcessor();
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = Block;
    setup.ioConfigurationIndex = 3;
    processor.Initialize(48000.0, setup);
    processor.StartProcessing();
    FilterTest::Buffers in(4, Block), out(4, Block);
    plugin->processor.lastSetIndex = -1;
    // lastSetIndex is not reset between the rounds, so in the second it is the value's change from
    // 10.0 to 0.0 that shows the CC got through.
    for (int value127 : {127, 0})
    {
        CControlChange change(20, value127);
        Audio::Plugin::ProcessContext context = FilterTest::MakeContext(&in, &out, Block);
        context.midiInput = &change;
        processor.Process(context);
        // A second block without MIDI gives the change one more block to reach the plug-in, and
        // clearing the pointer keeps the same CC from being delivered twice.
        context.midiInput = nullptr;
        processor.Process(context);
        EXPECT_EQ(plugin->processor.lastSetIndex, 0) << value127;
        EXPECT_DOUBLE_EQ(plugin->processor.lastSetValue, value127 == 127 ? 10.0 : 0.0) << "Level's range 0..10";
    }
    processor.StopProcessing();
}

} // namespace
} // namespace Velmo::Tests
