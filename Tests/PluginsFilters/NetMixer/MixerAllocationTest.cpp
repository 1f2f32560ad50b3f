// The whole mixer on the audio thread allocates nothing, also in the blocks that change its
// state: a network latency that grows the latency filter's lines, a record start that hands
// the take name to every recorder, and a routing change that reorders the strips' branches.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeReceiverPeer.h"
#include "MixerTestFixture.h"
#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"
#include "Support/AllocationCounter.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Core/RefCountItem.h"

namespace
{
using PluginsFilters::CNetMixer;
using Velmo::Audio::MIDI::CMIDIRoutingTable;
using MapItem = Velmo::Core::MTRefCountItem<const Velmo::DataModel::Objects::IDynamicPropertyValue&,
                                            Velmo::Core::OwnedPtr<CMIDIRoutingTable>>;

constexpr int Bus1 = CNetMixer::PosBusFirst;
constexpr int MIDIMapIndex = 69;

class MixerAllocation : public Velmo::Tests::CMixerTest
{
protected:
    // One block as a host runs it; returns the allocations the block made on this thread.
    int CountedBlock(bool withRoutingChange = false)
    {
        const Velmo::Audio::DSP::CFilterProcessContext context = HeldBlock({0.1f, 0.1f, 0.1f, 0.1f}, &transport);
#if VELMO_ALLOCATION_HOOK
        Velmo::Tests::CAllocationCounter counter;
#endif
        if (withRoutingChange)
            mixer->UpdateInputs(properties);
        mixer->Process(context);
#if VELMO_ALLOCATION_HOOK
        return counter.Count();
#else
        return 0;
#endif
    }

    Velmo::Tests::SRecordingTransport transport;
};

TEST_F(MixerAllocation, StateChangingBlocksAllocateNothing)
{
    // A peer that reports 100 ms of latency: a synced strip then waits 4800 samples for the
    // network, past the latency filter's first line.
    Velmo::Audio::IO::TCPIO::Testing::CFakeReceiverPeer peer(2, 2, 100.0);
    Set({{CNetMixer::PosInputs, 3},
         {CNetMixer::PosBusses, 2},
         {CNetMixer::PosMulticore, 1},
         {Bus1 + 0, 1},
         {Bus1 + 2, double(peer.GetPort())},
         {Bus1 + 1, 1},
         {CNetMixer::PosTimingFirst, 1},
         {CNetMixer::PosLatencyComp, 1}});
    for (int k = 0; k < 50; ++k)
        CountedBlock();

    // The latency arrives with the first streamed messages; the longer lines follow.
    PluginsFilters::CGainhallLatencyFilter* self = mixer->GetLatencyFilter(0);
    int allocations = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && self->GetAppliedDelay() < 4096)
    {
        allocations += CountedBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(self->GetDelay(), 4096) << "the peer's latency never arrived";
    EXPECT_EQ(self->GetAppliedDelay(), self->GetDelay());
    EXPECT_EQ(allocations, 0) << "while the network latency grew";

    transport.recording = true;
    EXPECT_EQ(CountedBlock(), 0) << "at the record start";
    EXPECT_FALSE(mixer->GetTimeStamp().empty());

    // Strip 1 feeds strip 2 through a MIDI port: the strips' branches are reordered.
    auto* table = new CMIDIRoutingTable();
    table->AddConnection({1, 0, 0, 5, 0});
    table->AddConnection({0, 5, 1, 4, 0});
    auto* item = new MapItem(table);
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(MIDIMapIndex, item);
    properties.dirtyFlags[Velmo::Audio::DSP::FilterObjectCustomProperties][MIDIMapIndex].SetDirty();
    item->Release();
    EXPECT_EQ(CountedBlock(true), 0) << "at the routing change";
    EXPECT_EQ(CountedBlock(), 0);
}

} // namespace
