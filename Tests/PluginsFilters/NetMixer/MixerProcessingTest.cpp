#include <array>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "Support/CaseName.h"
#include "ChainTestPlugin.h"
#include "FakeReceiverPeer.h"
#include "MixerTestFixture.h"
#include "Velmo/Audio/DSP/Filters/FileRecorder.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace
{
using PluginsFilters::CNetMixer;
using Velmo::Audio::MIDI::CMIDIRoutingTable;

constexpr int Strip(int n, int k) { return CNetMixer::PosStripFirst + CNetMixer::StripWidth * (n - 1) + k; }
constexpr int Bus(int n, int k) { return CNetMixer::PosBusFirst + CNetMixer::BusWidth * (n - 1) + k; }
constexpr int StripInput0 = 1, StripInput1 = 2;

using MapItem = Velmo::Core::MTRefCountItem<const Velmo::DataModel::Objects::IDynamicPropertyValue&,
                                            Velmo::Core::OwnedPtr<CMIDIRoutingTable>>;

class MixerProcessing : public Velmo::Tests::CMixerTest
{
protected:
    // Strip 2 listens to the side chain (channels 3 and 4), strips 1 and 3 to the main input.
    void ThreeStrips()
    {
        Set({{CNetMixer::PosInputs, 3}, {Strip(2, StripInput0), 2}, {Strip(2, StripInput1), 3}});
    }
    // Blocks after which a switched strip has finished its cross-fade.
    static constexpr int Settle = 40;
    static constexpr std::array<float, 4> Signal{0.1f, 0.05f, 0.2f, 0.025f};
};

TEST_F(MixerProcessing, StripsReachMasterThroughTheSelfBus)
{
    Run(Signal);
    EXPECT_FLOAT_EQ(Out(0), 0.1f);
    EXPECT_FLOAT_EQ(Out(1), 0.05f);
    EXPECT_EQ(Out(2), 0.0f) << "aux off";
    ThreeStrips();
    Run(Signal);
    EXPECT_FLOAT_EQ(Out(0), 0.1f + 0.2f + 0.1f);
}

TEST_F(MixerProcessing, SoloMutesTheOtherActiveStripsAndReleasesThem)
{
    ThreeStrips();
    Set({{Strip(1, CNetMixer::StripMute), 1}, {Strip(2, CNetMixer::StripSolo), 1}});
    Run(Signal);
    EXPECT_FLOAT_EQ(Out(0), 0.2f);
    Set({{Strip(2, CNetMixer::StripSolo), 0}});
    Run(Signal, Settle);
    EXPECT_FLOAT_EQ(Out(0), 0.2f + 0.1f) << "strip 1 keeps its own mute";
    // A solo on a strip beyond "Inputs" does nothing.
    Set({{CNetMixer::PosInputs, 1}, {Strip(1, CNetMixer::StripMute), 0}, {Strip(3, CNetMixer::StripSolo), 1}});
    Run(Signal, Settle);
    EXPECT_FLOAT_EQ(Out(0), 0.1f);
}

struct SRoute
{
    const char* what;
    int position;
    double value;
    float master;
    float aux;
};

void PrintTo(const SRoute& route, std::ostream* out)
{
    *out << route.what;
}

class MixerRouting : public MixerProcessing, public testing::WithParamInterface<SRoute>
{
};

TEST_P(MixerRouting, SwitchesDecideWhereAStripIsHeard)
{
    Set({{CNetMixer::PosAux, 1}});
    Set({{GetParam().position, GetParam().value}});
    Run(Signal);
    EXPECT_FLOAT_EQ(Out(0), GetParam().master) << GetParam().what;
    EXPECT_FLOAT_EQ(Out(2), GetParam().aux) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, MixerRouting,
    testing::Values(SRoute{"defaults", CNetMixer::PosAux, 1, 0.1f, 0.0f},
                    SRoute{"IN1->Me off", CNetMixer::PosStripRoutingFirst, 0, 0.0f, 0.0f},
                    SRoute{"IN1->Others off", CNetMixer::PosStripRoutingFirst + 1, 0, 0.1f, 0.0f},
                    SRoute{"B1->Master off", CNetMixer::PosBusRoutingFirst, 0, 0.0f, 0.0f},
                    SRoute{"B1->Aux on", CNetMixer::PosBusRoutingFirst + 1, 1, 0.1f, 0.1f},
                    SRoute{"IN1 synced", CNetMixer::PosTimingFirst, 1, 0.1f, 0.0f},
                    SRoute{"Self Mute", CNetMixer::PosSelfFirst + CNetMixer::SelfMute, 1, 0.0f, 0.0f},
                    SRoute{"Mute", CNetMixer::PosMasterFirst + 6, 1, 0.0f, 0.0f},
                    SRoute{"IN1 Trim -6.02", Strip(1, 3), -6.0206, 0.05f, 0.0f}), Velmo::Tests::CaseName());

// Routing switches flipped one after another on one instance take effect with the next block,
// with "Multicore" off and on: no block is summed by a routing that changed before it.
TEST_F(MixerProcessing, EachRoutingChangeReachesTheNextBlock)
{
    struct Step
    {
        int position;
        double value;
        float master;
        float aux;
    };
    const Step steps[] = {
        {CNetMixer::PosStripRoutingFirst, 0, 0.0f, 0.0f},     // IN1->Me off
        {CNetMixer::PosBusRoutingFirst + 1, 1, 0.0f, 0.0f},   // B1->Aux on
        {CNetMixer::PosStripRoutingFirst, 1, 0.1f, 0.1f},     // IN1->Me on
        {CNetMixer::PosBusRoutingFirst, 0, 0.0f, 0.1f},       // B1->Master off
        {CNetMixer::PosBusRoutingFirst + 1, 0, 0.0f, 0.0f},   // B1->Aux off
        {CNetMixer::PosBusRoutingFirst, 1, 0.1f, 0.0f},       // B1->Master on
        {CNetMixer::PosStripRoutingFirst + 1, 0, 0.1f, 0.0f}, // IN1->Others off
    };
    for (double multicore : {0.0, 1.0})
    {
        Set({{CNetMixer::PosMulticore, multicore}, {CNetMixer::PosAux, 1}});
        Run(Signal);
        for (const Step& step : steps)
        {
            Set({{step.position, step.value}});
            Run(Signal, 1);
            EXPECT_FLOAT_EQ(Out(0), step.master) << multicore << " " << step.position << "=" << step.value;
            EXPECT_FLOAT_EQ(Out(2), step.aux) << multicore << " " << step.position << "=" << step.value;
        }
        Set({{CNetMixer::PosStripRoutingFirst + 1, 1}});
    }
}

TEST_F(MixerProcessing, AuxOutputIsSilentWhileAuxIsOff)
{
    Set({{CNetMixer::PosBusRoutingFirst + 1, 1}});
    Run(Signal);
    EXPECT_EQ(Out(2), 0.0f);
    Set({{CNetMixer::PosAux, 1}});
    Run(Signal);
    EXPECT_FLOAT_EQ(Out(2), 0.1f);
}

TEST_F(MixerProcessing, LimitersHoldTheirCeilings)
{
    Set({{CNetMixer::PosAux, 1}, {CNetMixer::PosBusRoutingFirst + 1, 1}, {Strip(1, 10), 10.0}});
    Run({0.9f, 0.9f, 0.0f, 0.0f}, 40);
    for (int c : {0, 1, 2, 3})
        for (int i = 0; i < Block; ++i)
            EXPECT_LE(std::abs(out.data[size_t(c)][size_t(i)]), 1.0f) << "channel " << c;
    EXPECT_GT(Out(0), 0.5f);
    // Without the limiter the master carries the full +20 dB.
    Set({{CNetMixer::PosMasterFirst + 7, 0}});
    Run({0.9f, 0.9f, 0.0f, 0.0f}, Settle);
    EXPECT_NEAR(Out(0), 9.0f, 1e-4f);
    EXPECT_LE(Out(2), 1.0f);
}

TEST_F(MixerProcessing, OneBusHoldsEveryNetworkSwitchOff)
{
    Set({{Bus(1, CNetMixer::BusSend), 1}, {Bus(1, CNetMixer::BusReceive), 1}});
    EXPECT_EQ(mixer->GetActiveBussesCount(), 1);
    Set({{CNetMixer::PosBusses, 1}});
    EXPECT_EQ(mixer->GetActiveBussesCount(), 0);
    auto& chain = mixer->GetBussesParallelizer()->GetItem(1);
    EXPECT_EQ(chain.paramMappers[CNetMixer::BusChainSend].scale, 0.0);
    EXPECT_EQ(chain.paramMappers[CNetMixer::BusChainReceive].offset, 0.0);
    Set({{CNetMixer::PosBusses, 3}});
    EXPECT_EQ(mixer->GetActiveBussesCount(), 2);
    EXPECT_EQ(chain.paramMappers[CNetMixer::BusChainSend].scale, 1.0);
}

struct SCompensation
{
    double latencyComp;
    double sendClock;
    double synced;
    bool sendSide;
    bool receiveSide;
    double sendForced;
    double receiveForced;
};

void PrintTo(const SCompensation& c, std::ostream* out)
{
    *out << "comp " << c.latencyComp << " clock " << c.sendClock << " synced " << c.synced;
}

class MixerLatencyComp : public MixerProcessing, public testing::WithParamInterface<SCompensation>
{
};

TEST_P(MixerLatencyComp, SendClockDecidesWhichSideCompensates)
{
    const SCompensation& c = GetParam();
    Set({{CNetMixer::PosLatencyComp, c.latencyComp},
         {Bus(1, CNetMixer::BusSendClock), c.sendClock},
         {CNetMixer::PosTimingFirst, c.synced}});
    EXPECT_EQ(mixer->IsSendCompensated(0), c.sendSide);
    EXPECT_EQ(mixer->IsReceiveCompensated(0), c.receiveSide);
    auto& chain = mixer->GetBussesParallelizer()->GetItem(1);
    EXPECT_EQ(chain.paramMappers[CNetMixer::BusChainSendLatencyComp].scale, 0.0);
    EXPECT_EQ(chain.paramMappers[CNetMixer::BusChainSendLatencyComp].offset, c.sendForced);
    EXPECT_EQ(chain.paramMappers[CNetMixer::BusChainReceiveLatencyComp].offset, c.receiveForced);
}

INSTANTIATE_TEST_SUITE_P(Mixer, MixerLatencyComp,
                         testing::Values(SCompensation{0, 1, 0, true, true, 0, 0},
                                         SCompensation{1, 1, 0, true, true, 1, 1},
                                         SCompensation{1, 3, 0, false, false, 0, 0},
                                         SCompensation{1, 2, 0, false, true, 0, 1},
                                         SCompensation{1, 1, 1, false, true, 0, 1}), Velmo::Tests::CaseName());

TEST_F(MixerProcessing, MasterClockBeyondTheActiveBussesGivesNoOffset)
{
    Set({{CNetMixer::PosMasterClock, 3}}); // "Bus 4", while only bus 1 runs
    Run(Signal, 1);
    EXPECT_EQ(mixer->GetMasterClockOffset(), 0.0);
}

TEST_F(MixerProcessing, MIDIMapOrdersStripsThatFeedEachOther)
{
    auto setMap = [&](int orderedStrips, bool throughPortZero)
    {
        auto* value = new CMIDIRoutingTable();
        for (int s = 0; s < orderedStrips; ++s)
        {
            const int port = throughPortZero ? 0 : 5 + s;
            value->AddConnection({1, 4 * s, 0, port, 0});      // strip s's slot -> port
            value->AddConnection({0, port, 1, 4 * (s + 1), 0}); // port -> strip s+1's slot
        }
        auto* item = new MapItem(value);
        properties.ClearDirtyFlags();
        properties.customPropertyValues.SetValue(69, item);
        properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][69].SetDirty();
        properties.paramValues.SetValue(CNetMixer::PosMulticore, 1);
        properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectParams][CNetMixer::PosMulticore].SetDirty();
        mixer->UpdateInputs(properties);
        item->Release();
        Run(Signal, 1);
    };
    setMap(6, false);
    EXPECT_TRUE(mixer->GetStripsParallelizer()->multiCore);
    setMap(7, false);
    EXPECT_FALSE(mixer->GetStripsParallelizer()->multiCore);
    setMap(7, true);
    EXPECT_TRUE(mixer->GetStripsParallelizer()->multiCore) << "port 0 never orders branches";
    EXPECT_FLOAT_EQ(Out(0), 0.1f);
}

class MixerMIDIMap : public MixerProcessing
{
protected:
    // A map in which each of the first `orderedStrips` strips feeds the next through a port,
    // with "Multicore" on.
    void SetMap(int orderedStrips, bool throughPortZero)
    {
        auto* value = new CMIDIRoutingTable();
        for (int s = 0; s < orderedStrips; ++s)
        {
            const int port = throughPortZero ? 0 : 5 + s;
            value->AddConnection({1, 4 * s, 0, port, 0});      // strip s's slot -> port
            value->AddConnection({0, port, 1, 4 * (s + 1), 0}); // port -> strip s+1's slot
        }
        auto* item = new MapItem(value);
        properties.ClearDirtyFlags();
        properties.customPropertyValues.SetValue(69, item);
        properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][69].SetDirty();
        properties.paramValues.SetValue(CNetMixer::PosMulticore, 1);
        properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectParams][CNetMixer::PosMulticore].SetDirty();
        mixer->UpdateInputs(properties);
        item->Release();
    }
};

// While audio runs, a map that needs more new MIDI ports than the router keeps in stock waits
// for the router's worker, the previous map staying in use (and alive) until then.
TEST_F(MixerMIDIMap, AMapBeyondTheRoutersStockComesIntoUseOnceReserved)
{
    SetMap(0, false);
    Run(Signal, 1);
    ASSERT_TRUE(mixer->GetStripsParallelizer()->multiCore);
    SetMap(7, false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do
        Run(Signal, 1);
    while (mixer->GetStripsParallelizer()->multiCore && std::chrono::steady_clock::now() < end);
    EXPECT_FALSE(mixer->GetStripsParallelizer()->multiCore);
    EXPECT_FLOAT_EQ(Out(0), 0.1f);
}

using ParamsMapItem = Velmo::Core::MTRefCountItem<const Velmo::DataModel::Objects::IDynamicPropertyValue&,
                                                  Velmo::Core::OwnedPtr<Velmo::Audio::PluginHost::CParamsMappingTable>>;

TEST_F(MixerProcessing, ControlMacrosDriveHostedPluginParameters)
{
    using Velmo::Audio::PluginHost::CParamsMappingTable;
    // A plug-in in strip 1's first slot (mixer slot entry 0).
    auto* plugin = new Velmo::Tests::Chain::CFilterPlugin(new Velmo::Audio::DSP::Filters::CPhaseFlipFilter(2));
    Velmo::Tests::Chain::PluginItem* slot = Velmo::Tests::Chain::MakePluginItem(plugin);
    auto* table = new CParamsMappingTable(2);
    table->GetRow(0).entries.push_back({0, 0, 0.2, 0.8});  // Control 01 -> slot 0, "Level", 20..80 %
    table->GetRow(1).entries.push_back({70, 0, 0.0, 1.0}); // Control 02 -> an aux slot without a plug-in
    table->GetRow(1).entries.push_back({0, 3, 0.0, 1.0}); // and a parameter the plug-in lacks
    auto* map = new ParamsMapItem(table);
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(0, slot);
    properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][0].SetDirty();
    properties.customPropertyValues.SetValue(68, map);
    properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][68].SetDirty();
    mixer->UpdateInputs(properties);
    slot->Release();
    map->Release();

    Set({{CNetMixer::PosMacroFirst, 50}});
    EXPECT_EQ(plugin->processor.lastSetIndex, 0);
    EXPECT_DOUBLE_EQ(plugin->processor.lastSetValue, 5.0); // position 0.5 of 0..10
    plugin->processor.lastSetIndex = -1;
    Set({{CNetMixer::PosMacroFirst + 1, 100}});
    EXPECT_EQ(plugin->processor.lastSetIndex, -1) << "nothing to set";
    // A parameter the user holds is left alone.
    plugin->processor.params.param.BeginCapture();
    Set({{CNetMixer::PosMacroFirst, 100}});
    EXPECT_EQ(plugin->processor.lastSetIndex, -1);
    plugin->processor.params.param.EndCapture();
    Run(Signal);
    EXPECT_FLOAT_EQ(Out(0), -0.1f) << "the hosted plug-in runs in strip 1";
}

// The slot's plug-in, the map and the macro's new value in one set of changes (a restored
// session, or a host that sets the control before the first block): the plug-in follows the
// macro although the slot takes it only with the chain, after the macros were read.
TEST_F(MixerProcessing, AMacroChangedTogetherWithItsSlotsPluginReachesThePlugin)
{
    using Velmo::Audio::PluginHost::CParamsMappingTable;
    auto* plugin = new Velmo::Tests::Chain::CFilterPlugin(new Velmo::Audio::DSP::Filters::CPhaseFlipFilter(2));
    Velmo::Tests::Chain::PluginItem* slot = Velmo::Tests::Chain::MakePluginItem(plugin);
    auto* table = new CParamsMappingTable(1);
    table->GetRow(0).entries.push_back({0, 0, 0.0, 1.0}); // Control 01 -> slot 0, "Level"
    auto* map = new ParamsMapItem(table);
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(0, slot);
    properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][0].SetDirty();
    properties.customPropertyValues.SetValue(68, map);
    properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][68].SetDirty();
    properties.paramValues.SetValue(CNetMixer::PosMacroFirst, 30);
    properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectParams][CNetMixer::PosMacroFirst].SetDirty();
    mixer->UpdateInputs(properties);
    slot->Release();
    map->Release();
    EXPECT_EQ(plugin->processor.lastSetIndex, 0);
    EXPECT_DOUBLE_EQ(plugin->processor.lastSetValue, 3.0); // position 0.3 of 0..10
}

// A hosted plug-in in strip 1 that reports a new latency between blocks: the mixer reports it
// once the next block has run, and again when it goes back to none.
TEST_F(MixerProcessing, AHostedPluginsNewLatencyReachesTheMixerAfterTheNextBlock)
{
    auto* plugin = new Velmo::Tests::Chain::CFilterPlugin(new Velmo::Audio::DSP::Filters::CPhaseFlipFilter(2));
    Velmo::Tests::Chain::PluginItem* slot = Velmo::Tests::Chain::MakePluginItem(plugin);
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(0, slot);
    properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][0].SetDirty();
    mixer->UpdateInputs(properties);
    slot->Release();
    Run(Signal, 1);
    EXPECT_EQ(mixer->GetLatency(), 0);
    for (const int latency : {100, 0})
    {
        plugin->processor.latency = latency;
        Run(Signal, 1);
        EXPECT_EQ(mixer->GetLatency(), latency);
    }
}

} // namespace

namespace
{
// The mixer's recorders are left out of their chains while idle: the host's record start
// alone, with no parameter change, still reaches an armed one in that very block.
TEST_F(MixerProcessing, AnArmedRecorderStartsWithTheHostsRecording)
{
    const auto& infos = mixer->GetInputParamInfos();
    int arm = -1;
    for (int i = 0; i < infos.GetCount() && arm < 0; ++i)
        if (std::string(infos.GetAt(i)->GetName()) == "IN1 Arm")
            arm = i;
    ASSERT_GE(arm, 0);
    Set({{arm, 1}});
    Velmo::Tests::SRecordingTransport transport;
    auto block = [&] { Run(Signal, 1, &transport); };
    Velmo::Audio::DSP::Filters::CFileRecorder* recorder = mixer->GetRecorder(0);
    ASSERT_NE(recorder, nullptr);
    for (int b = 0; b < 8; ++b)
        block();
    EXPECT_FALSE(recorder->IsFileOpen());
    transport.recording = true;
    block();
    // The block handed the start to the recorder's command, which opens the file.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!recorder->IsFileOpen() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(recorder->IsFileOpen()) << "the record start did not reach the recorder";
    transport.recording = false;
    block();
}

// A send's latency, measured as its peer answers, reaches the latency filters in the block
// after the one that measured it, though the mixer looks at the sends only when they report
// a change.
TEST_F(MixerProcessing, ASendsNewLatencyReachesTheLatencyFiltersInTheNextBlock)
{
    Velmo::Audio::IO::TCPIO::Testing::CFakeReceiverPeer peer(2, 2, 100.0);
    Set({{CNetMixer::PosBusses, 2},
         {Bus(1, 0), 1},
         {Bus(1, 2), double(peer.GetPort())},
         {Bus(1, 1), 1},
         {CNetMixer::PosTimingFirst, 1},
         {CNetMixer::PosLatencyComp, 1}});
    const Velmo::Audio::DSP::Filters::CNetworkClientFilter* send = mixer->GetSend(0);
    double before = send->GetCurrentLatency();
    int changes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && changes < 2)
    {
        Run(Signal, 1);
        EXPECT_EQ(mixer->GetLatencyFilter(0)->GetDelay(), int(std::lround(std::max(before, 0.0))));
        const double now = send->GetCurrentLatency();
        changes += now != before;
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(changes, 1) << "the peer's latency never arrived";
}

TEST_F(MixerProcessing, PoolWithoutThreadsRunsTheStripsOnTheCallingThread)
{
    Velmo::System::CWorkerThreadsPool none(0, 1.0f);
    PluginsFilters::CNetMixer serial(false, 4, 2, &none);
    Velmo::Audio::DSP::CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = Block;
    serial.Init(48000.0, config);
    Velmo::Audio::DSP::CFilterProperties values;
    values.SetToDefaults(serial);
    values.ClearDirtyFlags();
    for (auto [position, value] : {std::pair{CNetMixer::PosMulticore, 1.0}, {CNetMixer::PosInputs, 3.0}})
    {
        values.paramValues.SetValue(position, value);
        values.dirtyFlags[Velmo::Audio::DSP::FilterObjectParams][position].SetDirty();
    }
    serial.UpdateInputs(values);
    Run(Signal, 4, nullptr, &serial);
    EXPECT_TRUE(serial.GetStripsParallelizer()->multiCore);
    EXPECT_FLOAT_EQ(Out(0), 0.3f); // three strips on the main input
    serial.Uninit();
}
} // namespace
