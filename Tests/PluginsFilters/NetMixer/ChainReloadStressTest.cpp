// A hosted value that reloads its plug-in and changes its I/O map on the model thread while
// the chain runs it on an audio thread: the chain must never run a freed or half-set-up
// instance (run under the tsan preset to see the threads meet).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AudioBlock.h"
#include "ChainTestPlugin.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Tests::Chain
{
// A stereo phase flipper created through the object registry.
class CRegisteredFlipper : public CFilterPlugin
{
public:
    static constexpr char ClassId[] = "{B3C1E0A2-5D47-4F6B-9E21-7A8C3D5F1E90}";
    CRegisteredFlipper() : CFilterPlugin(new Audio::DSP::Filters::CPhaseFlipFilter(2)) {}
};
} // namespace Velmo::Tests::Chain

template struct Velmo::Runtime::TStaticFactory<Velmo::Tests::Chain::CRegisteredFlipper,
                                                Velmo::Audio::Plugin::IAudioPlugin>;

namespace
{
using namespace Velmo::Audio;
using PluginHost::CBuiltInPluginPropertyValue;
using Velmo::Audio::IO::TCPIO::Testing::CAudioBlock;
using ValueItem = Velmo::Core::MTRefCountItem<const Velmo::DataModel::Objects::IDynamicPropertyValue&,
                                              Velmo::Core::OwnedPtr<CBuiltInPluginPropertyValue>>;

// One block of `in`, marked audible, through `filter` into `out`.
void ProcessAudible(DSP::IFilter& filter, CAudioBlock& in, CAudioBlock& out, int block)
{
    for (int c = 0; c < 2; ++c)
        in.views[c].SetSilent(false);
    DSP::CFilterProcessContext context;
    context.inputs = &in.streams;
    context.outputs = &out.streams;
    context.samplesCount = block;
    filter.Process(context);
}

// Prepares `value` for stereo blocks of `block` samples and puts it in the chain's first slot
// through `properties` (every parameter 0); the item holding it is the caller's to release.
ValueItem* PutInFirstSlot(DSP::Filters::CPluginsChainFilter& chain, CBuiltInPluginPropertyValue* value, int block,
                          DSP::CFilterProperties& properties)
{
    DSP::CAudioInitRecord record;
    record.sampleRate = 48000.0;
    record.maxBlockSize = block;
    record.inputsCount = record.outputsCount = 2;
    value->Init(record);
    auto* item = new ValueItem(value);
    properties.Resize(chain);
    for (int i = 0; i < properties.paramValues.GetCount(); ++i)
        properties.paramValues.SetValue(i, 0.0);
    properties.customPropertyValues.SetValue(0, item);
    properties.dirtyFlags[DSP::FilterObjectCustomProperties][0].SetDirty();
    chain.UpdateInputs(properties);
    return item;
}

// Nested: the slots run after a first stage of an outer chain, which asks them each block
// whether they are idle (looking the plug-in up again) while the value swaps it.
void ReloadAndRemapWhileTheAudioThreadProcesses(bool nested)
{
    constexpr int Block = 64;
    DSP::Filters::CPluginsChainFilter::Setup setup;
    setup.slotsCount = 2;
    DSP::Filters::CPluginsChainFilter chain(DSP::CProcessInfo(2, 2), setup);
    DSP::CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = Block;
    DSP::CFilterChain outer(2);
    DSP::IFilter& processed = nested ? static_cast<DSP::IFilter&>(outer) : chain;
    if (nested)
    {
        outer.AddFilter(new DSP::Filters::CPhaseFlipFilter(2), true);
        outer.AddFilter(&chain, false);
        outer.SetProcessInfo(DSP::CProcessInfo(2, 2));
    }
    processed.Init(48000.0, config);

    auto* value = new CBuiltInPluginPropertyValue();
    ASSERT_TRUE(value->LoadPlugin(Velmo::Tests::Chain::CRegisteredFlipper::ClassId));
    DSP::CFilterProperties properties;
    auto* item = PutInFirstSlot(chain, value, Block, properties);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> wrong{0};
    std::thread audio(
        [&]
        {
            CAudioBlock in(2, Block), out(2, Block);
            in.Ramp(1);
            while (!stop.load())
            {
                ProcessAudible(processed, in, out, Block);
                // Flipped, or passed through while the slot was being swapped (the outer
                // chain flips once more): never anything else.
                const float sample = out.data[0][5];
                if (sample != -in.data[0][5] && sample != in.data[0][5])
                    wrong.fetch_add(1);
                blocks.fetch_add(1);
            }
        });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int swaps = 0;
    DSP::CProcessorIOMap mono;
    mono.SetInputsCount(1);
    mono.SetInputChannel(0, 0);
    // Also on (within a bound) until the audio thread has run some blocks: a busy machine may
    // not have scheduled it yet.
    const auto bound = end + std::chrono::seconds(10);
    for (auto now = std::chrono::steady_clock::now();
         (now < end && swaps < 2000) || (blocks.load() <= 10 && now < bound); now = std::chrono::steady_clock::now())
    {
        value->ReloadPlugin();
        value->SetIOMap(swaps % 2 ? mono : DSP::CProcessorIOMap());
        ++swaps;
    }
    stop.store(true);
    audio.join();
    properties.ReleaseObjects();
    item->Release();
    processed.Uninit();
    EXPECT_GT(swaps, 10) << nested;
    EXPECT_GT(blocks.load(), 10) << nested;
    EXPECT_EQ(wrong.load(), 0) << nested;
}

TEST(ChainReloadStress, ReloadAndRemapWhileTheAudioThreadProcesses)
{
    ReloadAndRemapWhileTheAudioThreadProcesses(false);
    ReloadAndRemapWhileTheAudioThreadProcesses(true);
}

} // namespace

namespace
{
// A reload between blocks frees the plug-in the chain looked up last: stopping the chain,
// asking its tail or starting it again must use the value's new plug-in (freed memory under
// the asan preset otherwise).
TEST(ChainReloadStress, ChainCallsAfterAReloadUseTheNewPlugin)
{
    constexpr int Block = 64;
    DSP::Filters::CPluginsChainFilter::Setup setup;
    setup.slotsCount = 1;
    DSP::Filters::CPluginsChainFilter chain(DSP::CProcessInfo(2, 2), setup);
    DSP::CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = Block;
    chain.Init(48000.0, config);

    auto* value = new CBuiltInPluginPropertyValue();
    ASSERT_TRUE(value->LoadPlugin(Velmo::Tests::Chain::CRegisteredFlipper::ClassId));
    DSP::CFilterProperties properties;
    auto* item = PutInFirstSlot(chain, value, Block, properties);

    value->ReloadPlugin();
    EXPECT_EQ(chain.GetTailSize(), 0);
    value->ReloadPlugin();
    chain.Uninit();
    value->ReloadPlugin();
    chain.Init(48000.0, config);

    CAudioBlock in(2, Block), out(2, Block);
    in.Ramp(1);
    for (int c = 0; c < 2; ++c)
        in.views[c].SetSilent(false);
    DSP::CFilterProcessContext context;
    context.inputs = &in.streams;
    context.outputs = &out.streams;
    context.samplesCount = Block;
    chain.Process(context);
    const float sample = out.data[0][5];
    EXPECT_TRUE(sample == -in.data[0][5] || sample == in.data[0][5]) << sample;
    chain.Uninit();
    properties.ReleaseObjects();
    item->Release();
}
} // namespace

namespace
{
// A slot chain that counts how often it is asked whether a block is idle.
class CCountingChain : public DSP::Filters::CPluginsChainFilter
{
public:
    using CPluginsChainFilter::CPluginsChainFilter;
    bool IsIdleFor(const DSP::CFilterProcessContext& context) const override
    {
        ++asked;
        return CPluginsChainFilter::IsIdleFor(context);
    }
    mutable int asked = 0;
};

// An outer chain leaves an empty slot chain out of its blocks without asking it again; a
// plug-in loaded into the slot's value on the model thread and announced as a latency change
// runs from the next block on (run under the tsan preset to see the threads meet).
TEST(ChainReloadStress, AnIdleChainLeftOutRunsAPluginLoadedOnAnotherThread)
{
    constexpr int Block = 64;
    DSP::Filters::CPluginsChainFilter::Setup setup;
    setup.slotsCount = 1;
    CCountingChain chain(DSP::CProcessInfo(2, 2), setup);
    DSP::CFilterChain outer(2);
    outer.AddFilter(new DSP::Filters::CPhaseFlipFilter(2), true);
    outer.AddFilter(&chain, false);
    outer.SetProcessInfo(DSP::CProcessInfo(2, 2));
    DSP::CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = Block;
    outer.Init(48000.0, config);

    auto* value = new CBuiltInPluginPropertyValue();
    DSP::CFilterProperties properties;
    auto* item = PutInFirstSlot(chain, value, Block, properties);

    constexpr int IdleBlocks = 200, LoadedBlocks = 20;
    std::atomic<bool> loaded{false};
    std::atomic<int> idleBlocks{0};
    int askedWhileIdle = 0, loadedBlocks = 0, wrong = 0;
    std::thread audio(
        [&]
        {
            CAudioBlock in(2, Block), out(2, Block);
            in.Ramp(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (loadedBlocks < LoadedBlocks && std::chrono::steady_clock::now() < deadline)
            {
                const bool after = loaded.load(std::memory_order_acquire);
                ProcessAudible(outer, in, out, Block);
                // The outer chain flips; the loaded plug-in flips back.
                const float sample = out.data[0][5];
                if (after ? sample != in.data[0][5] : (sample != -in.data[0][5] && sample != in.data[0][5]))
                    ++wrong;
                if (after)
                    ++loadedBlocks;
                else if (idleBlocks.fetch_add(1) + 1 == IdleBlocks)
                    askedWhileIdle = chain.asked;
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (idleBlocks.load() < IdleBlocks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Loading announces the change itself.
    const bool pluginLoaded = value->LoadPlugin(Velmo::Tests::Chain::CRegisteredFlipper::ClassId);
    loaded.store(true, std::memory_order_release);
    audio.join();
    outer.Uninit();
    properties.ReleaseObjects();
    item->Release();
    EXPECT_TRUE(pluginLoaded);
    EXPECT_EQ(loadedBlocks, LoadedBlocks);
    EXPECT_EQ(wrong, 0);
    // Asked again only after the slot changed, not every block.
    EXPECT_GT(askedWhileIdle, 0);
    EXPECT_LT(askedWhileIdle, IdleBlocks / 4);
}
} // namespace
