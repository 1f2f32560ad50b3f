// A control macro mapped onto a parameter of a built-in effect in an aux slot, moved by the
// mixer's processing on its own thread, while the main thread delivers the effect's parameter
// changes to its host-facing parameters and edits the same parameter as the generic editor
// does: the host-facing parameters are only ever written on the main thread (run under the
// tsan preset to see the threads meet).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "MixerTestFixture.h"
#include "PluginsFilters/NetMixer/RegisterBuiltInPlugins.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace Velmo::Tests
{
namespace
{
using Audio::PluginHost::CBuiltInPluginPropertyValue;
using Audio::PluginHost::CParamsMappingTable;
using MacroValueItem = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&,
                                            Core::OwnedPtr<DataModel::Objects::IDynamicPropertyValue>>;

constexpr char Chorus[] = "{CB42E04B-F771-4880-82AC-57A284CDB8D0}";
// Chorus's parameters: Bypass, Delay, Depth, Rate, ...
constexpr int Rate = 3;

class MixerMacroBuiltInStress : public CMixerTest
{
protected:
    void SetUp() override
    {
        CMixerTest::SetUp();
        ASSERT_TRUE(RegisterBuiltInPlugins("Ostrand's Gainhall", 8));
    }
    void TearDown() override
    {
        UnregisterBuiltInPlugins();
        CMixerTest::TearDown();
    }
};

// What a macro at `percent` gives the parameter, as the mixer maps it.
double MacroTarget(const DataModel::Objects::IConstParamInfo& info, double percent)
{
    const double position = percent * 0.01;
    if (const auto* mapper = info.GetPositionMapper())
        return mapper->PositionToValue(position);
    return info.GetMin() + position * (info.GetMax() - info.GetMin());
}

TEST_F(MixerMacroBuiltInStress, AMacroMovesABuiltInEffectWhileTheMainThreadDeliversItsChanges)
{
    constexpr int Control01 = PluginsFilters::CNetMixer::PosMacroFirst, ParamsMap = 68, AuxSlot1 = 71;
    auto* value = new CBuiltInPluginPropertyValue();
    // Created here: this thread is the effect's main thread.
    ASSERT_TRUE(value->LoadPlugin(Chorus));
    Audio::DSP::CAudioInitRecord record;
    record.sampleRate = 48000.0;
    record.maxBlockSize = Block;
    record.inputsCount = record.outputsCount = 2;
    value->Init(record);
    auto* table = new CParamsMappingTable(1);
    table->GetRow(0).AddParamIndex(AuxSlot1, Rate);
    auto* slotItem = new MacroValueItem(value);
    auto* mapItem = new MacroValueItem(table);
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(AuxSlot1, slotItem);
    properties.customPropertyValues.SetValue(ParamsMap, mapItem);
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][AuxSlot1].SetDirty();
    properties.dirtyFlags[Audio::DSP::FilterObjectCustomProperties][ParamsMap].SetDirty();
    mixer->UpdateInputs(properties);

    auto* plugin = dynamic_cast<Audio::Plugin::CAudioPluginFromCore*>(
        static_cast<Audio::Plugin::IAudioPlugin*>(value->GetInterface(Audio::Plugin::IAudioPlugin::InterfaceId)));
    ASSERT_NE(plugin, nullptr);
    auto* shadow = plugin->GetAudioProcessor()->GetParams().GetAt(Rate);
    auto* safe = plugin->GetInternals()->GetGUIConnections().GetInputParams()->GetAt(Rate);
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(safe, nullptr);
    const DataModel::Objects::IConstParamInfo& info = shadow->GetInfo();

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread processing(
        [&]
        {
            for (int b = 0; !stop.load(); ++b)
            {
                Set({{Control01, b % 2 ? 25.0 : 75.0}});
                mixer->Process(HeldBlock({0.1f, 0.1f, 0.1f, 0.1f}));
                blocks.fetch_add(1);
            }
        });
    // The main thread delivers the posted changes and, as the generic editor, sets the same
    // parameter between deliveries.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    const auto bound = end + std::chrono::seconds(10);
    int edits = 0;
    for (auto now = std::chrono::steady_clock::now(); now < end || (blocks.load() <= 10 && now < bound);
         now = std::chrono::steady_clock::now())
    {
        PumpMessages();
        shadow->SetValue(MacroTarget(info, edits % 2 ? 40.0 : 60.0));
        ++edits;
        std::this_thread::yield();
    }
    stop.store(true);
    processing.join();
    EXPECT_GT(blocks.load(), 10);
    EXPECT_GT(edits, 10);

    // Once quiet, a move made on the processing thread reaches the effect, and the
    // host-facing parameter follows it on this thread.
    std::thread([&] {
        Set({{Control01, 50.0}});
        Run({0.1f, 0.1f, 0.1f, 0.1f}, 1);
    }).join();
    const double target = MacroTarget(info, 50.0);
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(safe->GetValue() - target) < 1e-9; })) << safe->GetValue();
    EXPECT_TRUE(PumpUntil([&] { return shadow->GetValue() == safe->GetValue(); }));
    EXPECT_NEAR(shadow->GetValue(), target, 1e-9);
    slotItem->Release();
    mapItem->Release();
}

} // namespace
} // namespace Velmo::Tests
