// A control macro mapped onto an aux slot's plug-in while the model thread keeps reloading that
// plug-in: the mixer must set the parameter only on the value's current plug-in, never on one
// the reload freed (run under the tsan or asan preset to see the threads meet).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ChainTestPlugin.h"
#include "MixerTestFixture.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Tests::Chain
{
// A stereo phase flipper with one parameter, created through the object registry.
class CMacroSwapFlipper : public CFilterPlugin
{
public:
    static constexpr char ClassId[] = "{6E0D3A51-92C4-4B7F-A1E8-3F5C27D90B64}";
    CMacroSwapFlipper() : CFilterPlugin(new Audio::DSP::Filters::CPhaseFlipFilter(2)) {}
};
} // namespace Velmo::Tests::Chain

template struct Velmo::Runtime::TStaticFactory<Velmo::Tests::Chain::CMacroSwapFlipper,
                                                Velmo::Audio::Plugin::IAudioPlugin>;

namespace Velmo::Tests
{
namespace
{
using Audio::PluginHost::CBuiltInPluginPropertyValue;
using Audio::PluginHost::CParamsMappingTable;
using MacroValueItem = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&,
                                            Core::OwnedPtr<DataModel::Objects::IDynamicPropertyValue>>;

class MixerMacroSwapStress : public CMixerTest
{
};

TEST_F(MixerMacroSwapStress, AMacroNeverReachesAPluginTheModelThreadReloaded)
{
    constexpr int Control01 = PluginsFilters::CNetMixer::PosMacroFirst, ParamsMap = 68, AuxSlot1 = 71;
    auto* value = new CBuiltInPluginPropertyValue();
    ASSERT_TRUE(value->LoadPlugin(Chain::CMacroSwapFlipper::ClassId));
    Audio::DSP::CAudioInitRecord record;
    record.sampleRate = 48000.0;
    record.maxBlockSize = Block;
    record.inputsCount = record.outputsCount = 2;
    value->Init(record);
    auto* table = new CParamsMappingTable(1);
    table->GetRow(0).AddParamIndex(AuxSlot1, 0);
    auto* slotItem = new MacroValueItem(value);
    auto* mapItem = new MacroValueItem(table);

    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(AuxSlot1, slotItem);
    properties.customPropertyValues.SetValue(ParamsMap, mapItem);
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][AuxSlot1].SetDirty();
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][ParamsMap].SetDirty();
    mixer->UpdateInputs(properties);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            for (int b = 0; !stop.load(); ++b)
            {
                Set({{Control01, b % 2 ? 25.0 : 75.0}});
                mixer->Process(HeldBlock({0.1f, 0.1f, 0.1f, 0.1f}));
                blocks.fetch_add(1);
            }
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    const auto bound = end + std::chrono::seconds(10);
    int reloads = 0;
    for (auto now = std::chrono::steady_clock::now();
         (now < end && reloads < 2000) || (blocks.load() <= 10 && now < bound); now = std::chrono::steady_clock::now())
    {
        ASSERT_TRUE(value->ReloadPlugin());
        ++reloads;
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(reloads, 10);
    EXPECT_GT(blocks.load(), 10);

    // Once the reloads stop, the next move reaches the plug-in the value holds now ("Level",
    // 0..10, at 50 %).
    Set({{Control01, 50.0}});
    Run({0.1f, 0.1f, 0.1f, 0.1f}, 1);
    auto* plugin = dynamic_cast<Chain::CFilterPlugin*>(
        static_cast<Audio::Plugin::IAudioPlugin*>(value->GetInterface(Audio::Plugin::IAudioPlugin::InterfaceId)));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->processor.lastSetIndex, 0);
    EXPECT_DOUBLE_EQ(plugin->processor.lastSetValue, 5.0);
    slotItem->Release();
    mapItem->Release();
}

} // namespace
} // namespace Velmo::Tests
