/*
 * Exercises a filter that runs audio through a row of plug-in slots, along with the channel
 * mappers and loader objects it offers to hosted plug-ins. The SChain fixture owns the filter, its
 * property set and one input and one output block. Changes go in as a property value plus a dirty
 * flag, followed by UpdateInputs; Run then processes one block and the tests read the output
 * samples. The later tests work without the fixture, querying the mappers, the slot metadata and
 * the mixer's factory directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

#include "Support/CaseName.h"
#include "AudioBlock.h"
#include "ChainTestPlugin.h"
#include "PluginsFilters/NetMixer/AudioPlayerLoader.h"
#include "PluginsFilters/NetMixer/MixerInitConfigs.h"
#include "PluginsFilters/NetMixer/PluginSlotChain.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/DataModel/Objects/ClassObjectFactory.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"

namespace ChainFilterTestLocal
{

namespace
{
using namespace Velmo::Audio;
using DSP::CAudioInitRecord;
using DSP::CAutoAudioIOMapper;
using DSP::CProcessInfo;
using DSP::Filters::CPluginsChainFilter;
using Velmo::Audio::IO::TCPIO::Testing::CAudioBlock;
using Velmo::Tests::Chain::CFilterPlugin;
using Velmo::Tests::Chain::MakePluginItem;
using Velmo::Tests::Chain::PluginItem;

// The plug-ins made by Flipper and the chain in SChain are initialised with this same rate and
// block size, so a full block fits both.
constexpr double Rate = 48000.0;
constexpr int Block = 64;

// A phase-flipping plug-in of `channels` channels whose output is `latency` samples late.
CFilterPlugin* Flipper(int channels = 2, int latency = 0)
{
    auto* plugin = new CFilterPlugin(new DSP::Filters::CPhaseFlipFilter(channels), latency);
    DSP::CFilterInitConfig setup;
    setup.maxBlockSize = Block;
    plugin->processor.Initialize(Rate, setup);
    return plugin;
}

// Holds everything one chain test needs. The chain is initialised before the properties are
// resized, because Resize takes its sizes from the chain.
struct SChain
{
    explicit SChain(int slots, int inputs = 2, int outputs = 2)
        : chain(CProcessInfo(inputs, outputs), MakeSetup(slots)), in(inputs, Block), out(outputs, Block)
    {
        DSP::CFilterInitConfig config;
        config.applyDefaults = true;
        config.maxBlockSize = Block;
        chain.Init(Rate, config);
        properties.Resize(chain);
        // Every parameter starts at 0.0, so no slot is bypassed until a test calls SetBypass.
        for (int i = 0; i < properties.paramValues.GetCount(); ++i)
            properties.paramValues.SetValue(i, 0.0);
    }
    // A destructor body runs before the members are destroyed, so chain and properties still exist
    // while the fixture gives up its own references.
    ~SChain()
    {
        for (PluginItem* item : items)
            item->Release();
    }

    static CPluginsChainFilter::Setup MakeSetup(int slots)
    {
        CPluginsChainFilter::Setup setup;
        setup.slotsCount = slots;
        return setup;
    }

    // Puts the plug-in (null: an empty value) in slot i.
    CFilterPlugin* Load(int slot, CFilterPlugin* plugin)
    {
        PluginItem* item = MakePluginItem(plugin);
        // The fixture keeps its reference even after another value replaces this one in the slot;
        // it is released only in the destructor.
        items.push_back(item);
        // Old flags are cleared first so that the update below announces this slot alone.
        properties.ClearDirtyFlags();
        properties.customPropertyValues.SetValue(slot, item);
        properties.dirtyFlags[DSP::FilterObjectCustomProperties][slot].SetDirty();
        chain.UpdateInputs(properties);
        // Handing the plug-in back lets a test change its latency or tail, or read its bypass
        // state, while the chain hosts it.
        return plugin;
    }

    // The bypass parameters are numbered like the slots, so the slot index serves for both the
    // value and its dirty flag.
    void SetBypass(int slot, double value)
    {
        properties.ClearDirtyFlags();
        properties.paramValues.SetValue(slot, value);
        properties.dirtyFlags[DSP::FilterObjectParams][slot].SetDirty();
        chain.UpdateInputs(properties);
    }

    // One block; the input is an impulse at `impulseAt` on every channel (channel c: c + 1)
    // or silence.
    void Run(int impulseAt = -1)
    {
        // The buffers are wiped on each call; otherwise the impulse of an earlier block would be
        // fed in again.
        for (auto& channel : in.data)
            std::fill(channel.begin(), channel.end(), 0.0f);
        // Each channel gets its own height, 1 for channel 0 and 2 for channel 1, so that swapped
        // channels would show in the results.
        if (impulseAt >= 0)
            for (size_t c = 0; c < in.data.size(); ++c)
                in.data[c][size_t(impulseAt)] = float(c + 1);
        // Even an all-zero block is marked as audible, so the silence flag does not stand in for
        // the sample data.
        for (int c = 0; c < int(in.data.size()); ++c)
            in.views[c].SetSilent(false);
        DSP::CFilterProcessContext context;
        context.inputs = &in.streams;
        context.outputs = &out.streams;
        context.samplesCount = Block;
        chain.Process(context);
    }

    // Index of the first non-zero sample of output channel c over `blocks` blocks that start
    // with an impulse; -1 when none.
    std::vector<int> ArrivalPerChannel(int blocks)
    {
        // -1 marks a channel where nothing has arrived yet, and it also keeps a later non-zero
        // sample from overwriting the first one.
        std::vector<int> arrival(out.data.size(), -1);
        for (int b = 0; b < blocks; ++b)
        {
            // Only the first block carries the impulse, at sample 0, so the arrival index equals
            // the delay in samples.
            Run(b == 0 ? 0 : -1);
            // Positions count across blocks: sample 0 of block 3 is 3 * 64 + 0 = 192. A channel
            // flagged silent is ignored whatever its buffer holds.
            for (size_t c = 0; c < out.data.size(); ++c)
                for (int i = 0; i < Block; ++i)
                    if (arrival[c] < 0 && out.data[c][size_t(i)] != 0.0f && !out.views[c].IsSilent())
                        arrival[c] = b * Block + i;
        }
        return arrival;
    }

    CPluginsChainFilter chain;
    DSP::CFilterProperties properties;
    CAudioBlock in, out;
    // One reference per entry is owned here. A test that adds an item by hand must push it too, or
    // nothing in the fixture releases it.
    std::vector<PluginItem*> items;
};

TEST(ChainFilter, DescribesItsSlotsAndBypasses)
{
    SChain four(4);
    EXPECT_STREQ(four.chain.GetProductInfo().GetName(), "Rizivad Ivevevi");
    ASSERT_EQ(four.chain.GetInputCustomPropertyInfos().GetCount(), 4);
    ASSERT_EQ(four.chain.GetInputParamInfos().GetCount(), 4);
    // Names count from 1 while indices count from 0, so index 1 is "Bypass 2". A chain with a
    // single slot leaves the number out, as checked below.
    EXPECT_STREQ(four.chain.GetInputParamInfos().GetAt(1)->GetName(), "Bypass 2");
    SChain one(1);
    ASSERT_EQ(one.chain.GetInputParamInfos().GetCount(), 1);
    EXPECT_STREQ(one.chain.GetInputParamInfos().GetAt(0)->GetName(), "Bypass");
}

// The impulse goes in at sample 5 and must come out at sample 5 with its height unchanged on both
// channels.
TEST(ChainFilter, EmptyChainPassesInputThroughWithoutLatency)
{
    SChain chain(4);
    chain.Run(5);
    EXPECT_EQ(chain.chain.GetLatency(), 0);
    EXPECT_EQ(chain.out.data[0][5], 1.0f);
    EXPECT_EQ(chain.out.data[1][5], 2.0f);
}

// The sign counts the active flippers: channel 1 goes from 2 to -2 with one and back to 2 with
// two. Emptying slot 0 leaves one, so channel 0 reads -1.
TEST(ChainFilter, SlotsRunInOrderInPlaceAndEmptyValuesAreSkipped)
{
    SChain chain(4);
    chain.Load(0, Flipper());
    chain.Run(3);
    EXPECT_EQ(chain.out.data[1][3], -2.0f);
    chain.Load(2, Flipper());
    chain.Run(3);
    EXPECT_EQ(chain.out.data[1][3], 2.0f);
    chain.Load(0, nullptr); // a value without a plug-in empties the slot
    chain.Run(3);
    EXPECT_EQ(chain.out.data[0][3], -1.0f);
}

TEST(ChainFilter, LatencySumAlignsEveryOutputChannel)
{
    SChain chain(4);
    chain.Load(0, Flipper(2, 64));
    // Slot 3 writes only channel 1 through its I/O map; channel 2 carries slot 1's latency
    // alone and is delayed by the rest.
    CFilterPlugin* mono = Flipper(1, 128);
    // Built by hand instead of through Load, because the I/O map has to be on the value before the
    // chain receives it.
    auto* value = new Velmo::Tests::Chain::CPluginValue(mono);
    DSP::CProcessorIOMap map;
    map.SetInputsCount(1);
    map.SetInputChannel(0, 0);
    map.SetOutputsCount(1);
    map.SetOutputChannel(0, 0);
    value->ioMap = std::make_unique<DSP::CProcessorIOMap>(map);
    chain.items.push_back(new PluginItem(value));
    chain.properties.ClearDirtyFlags();
    chain.properties.customPropertyValues.SetValue(2, chain.items.back());
    chain.properties.dirtyFlags[DSP::FilterObjectCustomProperties][2].SetDirty();
    chain.chain.UpdateInputs(chain.properties);

    // The total is 64 from the first slot plus 128 from the third.
    EXPECT_EQ(chain.chain.GetLatency(), 192);
    EXPECT_EQ(chain.chain.GetSlot(0).GetChannelLatency(1), 64);
    // The third slot's map does not route this channel, so the slot adds no latency to it although
    // its plug-in is 128 samples late.
    EXPECT_EQ(chain.chain.GetSlot(2).GetChannelLatency(1), 0);
    // Five blocks cover 320 samples, enough to see an impulse that arrives at 192.
    const std::vector<int> arrival = chain.ArrivalPerChannel(5);
    EXPECT_EQ(arrival[0], 192);
    EXPECT_EQ(arrival[1], 192);
}

// A hosted plug-in that reports a new latency between blocks: the chain takes it from the
// plug-in during the next block and reports it once that block has run.
TEST(ChainFilter, APluginsNewLatencyIsReportedAfterTheNextBlock)
{
    SChain chain(3);
    CFilterPlugin* plugin = chain.Load(1, Flipper(2, 16));
    chain.Run();
    EXPECT_EQ(chain.chain.GetLatency(), 16);
    // The new values cover both a rise, from 16 to 48, and a drop back to none.
    for (const int latency : {48, 0})
    {
        plugin->processor.latency = latency;
        chain.Run();
        EXPECT_EQ(chain.chain.GetLatency(), latency);
    }
}

// A value of 1.0 turns the hosted bypass on and 0.5 turns it off again. The last step checks that
// a bypass on an empty slot leaves the neighbouring plug-in alone.
TEST(ChainFilter, BypassSwitchesTheHostedPluginsOwnBypass)
{
    SChain chain(4);
    CFilterPlugin* second = chain.Load(1, Flipper());
    chain.SetBypass(1, 1.0);
    EXPECT_TRUE(second->processor.bypassed);
    chain.SetBypass(1, 0.5);
    EXPECT_FALSE(second->processor.bypassed);
    chain.SetBypass(3, 1.0); // empty slot: nothing to call
    EXPECT_FALSE(second->processor.bypassed);
}

TEST(ChainFilter, ExtraInputChannelsTravelBetweenSlots)
{
    // 4 inputs, 2 outputs: both slots see 4 channels, the chain puts out the first two.
    SChain chain(2, 4, 2);
    CFilterPlugin* first = chain.Load(0, Flipper(4));
    chain.Load(1, Flipper(4));
    chain.Run(1);
    // One Run must reach the plug-in as exactly one process call.
    EXPECT_EQ(first->processor.processCount, 1);
    // Two flips cancel out, so the original heights 1 and 2 return with their sign intact.
    EXPECT_EQ(chain.out.data[0][1], 1.0f);
    EXPECT_EQ(chain.out.data[1][1], 2.0f);
}

TEST(ChainFilter, InfiniteTailOfOneSlotMakesTheChainsTailEndless)
{
    SChain chain(3);
    // The tail is set after the value was loaded, so the chain has to ask the plug-in for it when
    // GetTailSize is called.
    chain.Load(0, Flipper())->processor.tail = 100;
    EXPECT_EQ(chain.chain.GetTailSize(), 100);
    // A tail of -1 means endless and must win over the 100 samples of the first slot, not be added
    // to them.
    chain.Load(2, Flipper())->processor.tail = -1;
    EXPECT_EQ(chain.chain.GetTailSize(), -1);
}

// The channel counts a plug-in declares, and the counts the mapper should settle on when stereo is
// requested.
struct SMapperCase
{
    int pluginInputs, pluginOutputs;
    int expectedInputs, expectedOutputs;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SMapperCase.
void PrintTo(const SMapperCase& c, std::ostream* out)
{
    *out << c.pluginInputs << " in " << c.pluginOutputs << " out";
}

class MixerMapper : public testing::TestWithParam<SMapperCase>
{
};

// The request is 2 in and 2 out in each case; only the channel counts of the plug-in vary.
TEST_P(MixerMapper, LimitsHostedChannelsToStereo)
{
    const SMapperCase& c = GetParam();
    const CAutoAudioIOMapper mapper(1, 1, &PluginsFilters::CStereoIOAudioInitConfig::GetInstance());
    CAudioInitRecord request;
    request.inputsCount = 2;
    request.outputsCount = 2;
    const CAudioInitRecord result = mapper.AdjustInitConfig(CProcessInfo(c.pluginInputs, c.pluginOutputs), request);
    EXPECT_EQ(result.inputsCount, c.expectedInputs);
    EXPECT_EQ(result.outputsCount, c.expectedOutputs);
}

// Mono stays mono, 1 in 2 out is raised to stereo on both sides, 8 by 8 is cut to 2 by 2, and 2 in
// 1 out is kept as it is.
INSTANTIATE_TEST_SUITE_P(Chain, MixerMapper,
                         testing::Values(SMapperCase{1, 1, 1, 1}, SMapperCase{1, 2, 2, 2}, SMapperCase{8, 8, 2, 2},
                                         SMapperCase{2, 1, 2, 1}), Velmo::Tests::CaseName());

TEST(ChainFilter, AutoMapperSquaresLopsidedRequests)
{
    // More inputs than outputs on a processor with at least as many outputs: inputs cut.
    const CAutoAudioIOMapper plain;
    CAudioInitRecord request;
    request.inputsCount = 4;
    request.outputsCount = 2;
    CAudioInitRecord result = plain.AdjustInitConfig(CProcessInfo(2, 2), request);
    EXPECT_EQ(result.inputsCount, 2);
    EXPECT_EQ(result.inputBusesCount, 1);
    // A side-chain processor keeps its inputs, split into two busses.
    result = plain.AdjustInitConfig(CProcessInfo(4, 2), request);
    EXPECT_EQ(result.inputsCount, 4);
    EXPECT_EQ(result.inputBusesCount, 2);
}

TEST(ChainFilter, SlotMetadataOffersTheMapperAndRegisteredLoaders)
{
    using Loader = Velmo::DataModel::Objects::IDynamicPropertyValueLoader;
    // Load is a stub, since the test only creates and destroys the loader through the metadata.
    struct CNullLoader : Loader
    {
        Velmo::DataModel::Objects::IDynamicPropertyValue* Load(const char*) override { return nullptr; }
    };
    // Registration has to come before the chain is constructed for the chain to offer this loader.
    CPluginsChainFilter::RegisterModuleLoader(
        "dll_file_loader", Velmo::DataModel::Objects::TClassObjectFactory<Loader, CNullLoader>("dll_file_loader"));
    CPluginsChainFilter::Setup setup;
    setup.slotsCount = 2;
    // The setup stores only a pointer, so the mapper is declared before the chain and outlives it.
    const CAutoAudioIOMapper mapper(1, 1);
    setup.mapper = &mapper;
    CPluginsChainFilter chain(CProcessInfo(2, 2), setup);
    // Unregistering before the lookups below shows that a chain already built keeps offering the
    // loader.
    CPluginsChainFilter::UnregisterModuleLoader("dll_file_loader");

    const auto* metadata = chain.GetInputCustomPropertyInfos().GetAt(1)->GetMetadata();
    ASSERT_NE(metadata, nullptr);
    // Objects come back as void pointers, so each one is destroyed under the same interface it was
    // created with.
    void* loader = metadata->CreateObject("dll_file_loader", Loader::InterfaceId, nullptr);
    ASSERT_NE(loader, nullptr);
    metadata->DestroyObject(loader, Loader::InterfaceId);
    void* config = metadata->CreateObject("AudioInitConfig", DSP::IAudioInitConfig::InterfaceName, nullptr);
    ASSERT_NE(config, nullptr);
    auto* adjusted = static_cast<DSP::IAudioInitConfig*>(config);
    CAudioInitRecord request;
    request.inputsCount = 0;
    request.outputsCount = 0;
    // A request for no inputs must stay at 0 and not be raised to the processor's two channels.
    EXPECT_EQ(adjusted->AdjustInitConfig(CProcessInfo(2, 2), request).inputsCount, 0);
    metadata->DestroyObject(config, DSP::IAudioInitConfig::InterfaceName);
    // The object name alone is not enough: a known name asked for under the wrong interface yields
    // null.
    EXPECT_EQ(metadata->CreateObject("AudioInitConfig", Loader::InterfaceId, nullptr), nullptr);
}

} // namespace

namespace
{
TEST(MixerSlotChain, OffersAudioFileAndModuleLoadersAndNumbersItsMIDIEndpoints)
{
    using Loader = Velmo::DataModel::Objects::IDynamicPropertyValueLoader;
    MIDI::CMIDIRouter router(18, true);
    // Three entries already in the list make the chain's base index 3. Its four nodes are appended
    // behind them, giving 7 entries with the chain's node 3 at index 6.
    std::vector<MIDI::CMIDIRouterNode*> slotList(3, nullptr);
    std::unique_ptr<CPluginsChainFilter> chain(
        PluginsFilters::CreatePluginSlotChain(CProcessInfo(2, 2), &router, slotList, 4, true));
    ASSERT_EQ(chain->GetSlotsCount(), 4);
    EXPECT_EQ(chain->GetMIDIBaseIndex(), 3);
    ASSERT_EQ(slotList.size(), 7u);
    EXPECT_EQ(slotList[6], chain->GetMIDINode(3));
    EXPECT_STREQ(chain->GetInputParamInfos().GetAt(3)->GetName(), "Bypass 4");

    const auto* metadata = chain->GetInputCustomPropertyInfos().GetAt(0)->GetMetadata();
    ASSERT_NE(metadata, nullptr);
    // Audio files, and VST 2 and VST 3 modules through the hosting back ends.
    for (const char* name :
         {"wav_file_loader", "mp3_file_loader", "flac_file_loader", "so_file_loader", "vst3_file_loader"})
    {
        auto* loader = static_cast<Loader*>(metadata->CreateObject(name, Loader::InterfaceId, nullptr));
        ASSERT_NE(loader, nullptr) << name;
        metadata->DestroyObject(loader, Loader::InterfaceId);
    }
    // An extension without a loader yields null, and so does the ANY name, which is not treated as
    // a wildcard.
    EXPECT_EQ(metadata->CreateObject("ogg_file_loader", Loader::InterfaceId, nullptr), nullptr);
    EXPECT_EQ(metadata->CreateObject("ANY_file_loader", Loader::InterfaceId, nullptr), nullptr);
    EXPECT_EQ(metadata->CreateObject("wav_file_loader", DSP::IAudioInitConfig::InterfaceName, nullptr), nullptr);

    // The mixer's mapper: hosted plug-ins run with at most two channels each way.
    auto* config = static_cast<DSP::IAudioInitConfig*>(
        metadata->CreateObject("AudioInitConfig", DSP::IAudioInitConfig::InterfaceName, nullptr));
    ASSERT_NE(config, nullptr);
    CAudioInitRecord request;
    request.inputsCount = 2;
    request.outputsCount = 2;
    EXPECT_EQ(config->AdjustInitConfig(CProcessInfo(8, 8), request).outputsCount, 2);
    metadata->DestroyObject(config, DSP::IAudioInitConfig::InterfaceName);
}

// Refusal is reported by a null return, and a null path must take that route too.
TEST(MixerSlotChain, AudioPlayerLoaderRefusesWhatItCannotPlay)
{
    DSP::CAudioPlayerLoader loader;
    EXPECT_EQ(loader.Load(nullptr), nullptr);
    EXPECT_EQ(loader.Load(""), nullptr);
}
} // namespace

} // namespace ChainFilterTestLocal
