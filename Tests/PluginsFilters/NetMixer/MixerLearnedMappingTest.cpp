// A hosted parameter assigned to a mixer control by touching it: the assign action of the
// slot "dsp.input_property0" writes the mapping table that the mixer applies, so that moving
// "Control 01" (by hand, automation or the MIDI CC set on it) drives the parameter of the
// plug-in in strip 1's first slot.

#include <map>
#include <memory>
#include <string>

#include "ChainTestPlugin.h"
#include "MixerTestFixture.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/AppEngine/ModelFactory/CustomActions.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Audio/PluginHost/PluginLearningActions.h"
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
    CManualThreadInvoker invoker;
    DataModel::Objects::CCaptureCustomProperty slot{nullptr}, map{nullptr};
    DataModel::Objects::CAction guiBegin, guiEnd;
    std::map<std::string, std::unique_ptr<Runtime::CDynamicObject>> objects;

    SAssignModel()
    {
        Add<DataModel::IConstCaptureCustomProperty>("dsp.input_property0", &slot);
        Add<DataModel::ICaptureCustomProperty>("Params Map", &map);
        Add<DataModel::Objects::IConstAction>("gui.BeginCapture", &guiBegin);
        Add<DataModel::Objects::IConstAction>("gui.EndCapture", &guiEnd);
    }
    template <class I, class T>
    void Add(const char* id, T* object)
    {
        auto* dynamic = new Runtime::CDynamicObject();
        dynamic->AddInterface<I>(object, 0);
        objects[id].reset(dynamic);
    }
    Runtime::IDynamicObject* GetObject(const char* id) override
    {
        auto it = objects.find(id ? id : "");
        return it != objects.end() ? it->second.get() : nullptr;
    }
    System::IThreadInvoker* GetThreadInvoker() override { return &invoker; }
    System::ITimerProvider* GetTimerProvider() override { return nullptr; }
};

class MixerLearnedMapping : public CMixerTest
{
};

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
    auto* mapItem = new ValueItem(table->Clone());
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(0, slotItem);
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][0].SetDirty();
    properties.customPropertyValues.SetValue(68, mapItem);
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][68].SetDirty();
    mixer->UpdateInputs(properties);
    slotItem->Release();
    mapItem->Release();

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

} // namespace
} // namespace Velmo::Tests
