/*
 * Tests the MIDI routing layer: a table of connections, a router with numbered ports, nodes that
 * hold a merge buffer and an output mux, and the mux by itself. The usual path is to fill a table,
 * hand its address to the router, put events into the host buffer or a port, call Route for a node
 * index and read the context it fills in. Route picks the host's list, a port's buffer or the
 * node's merge buffer as input, and points the output at the node's mux, which writes into the
 * ports. FlushPort then copies a port to a target, and ClearPorts empties the ports for the next
 * block. The last tests cover ports and inputs whose storage is reserved only when a table needs
 * it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/DSP/MIDIRouter.h"

namespace MIDIRouterTestLocal
{

using namespace Velmo::Audio::MIDI;
using Velmo::Audio::DSP::CFilterProcessContext;
using Connection = CMIDIRoutingTable::MIDIConnection;
using Events = Velmo::Containers::IConstVector<IConstMIDIEvent>;

namespace
{
// Builds three bytes whatever the status needs, so even 0xF8 carries two data bytes. Times share
// their unit with samplesCount, against which Route compares them.
CMIDIEvent Message(int status, double time, int data = 60)
{
    CMIDIEvent event;
    event.SetSize(3);
    event.bytes[0] = static_cast<unsigned char>(status);
    event.bytes[1] = static_cast<unsigned char>(data);
    event.bytes[2] = 100;
    event.SetTime(time);
    return event;
}

// Status byte and time of every event.
std::vector<std::pair<int, double>> Contents(const Events* events)
{
    // A null list and an empty one both give an empty result, so tests that care which one they
    // got compare the pointer as well.
    std::vector<std::pair<int, double>> result;
    if (events)
        for (int i = 0; i < events->GetCount(); ++i)
            result.emplace_back(events->GetAt(i)->GetBytes()[0], events->GetAt(i)->GetTime());
    return result;
}

// Sorts after each Add, so a test may add events in any order and still hand Route a list in time
// order. Add returns the object itself to allow chaining.
class HostEvents : public CBufferMIDITarget
{
public:
    HostEvents() : CBufferMIDITarget(64) {}
    HostEvents& Add(const CMIDIEvent& event)
    {
        ReceiveEvent(event);
        Sort();
        return *this;
    }
};

// The length is the exclusive upper bound for event times: in a block of 64 an event at 50 belongs
// to it and one at 64 does not.
CFilterProcessContext Block(int samplesCount)
{
    CFilterProcessContext context;
    context.samplesCount = samplesCount;
    return context;
}

// A target that refuses everything.
class CRefusingTarget : public IMIDITarget
{
public:
    bool ReceiveEvent(const IConstMIDIEvent&) override
    {
        // Counting before refusing lets a test tell a target that was never asked from one that
        // was asked and said no.
        ++received;
        return false;
    }
    bool ReceiveEvents(const Events& events) override
    {
        received += events.GetCount();
        return false;
    }
    int received = 0;
};
} // namespace

TEST(MIDIRoutingTable, KeepsConnectionsSortedAndUnique)
{
    CMIDIRoutingTable table;
    // The fields are source kind, source index, destination kind, destination index and channel.
    // Kind 0 is the port side and kind 1 a node; as a source, port 0 stands for the host's events.
    // Channel 0 means all channels. This line therefore joins port 3 to node 2, unfiltered.
    EXPECT_TRUE(table.AddConnection({0, 3, 1, 2, 0}));
    EXPECT_TRUE(table.AddConnection({0, 0, 1, 2, 0}));
    // An exact duplicate is refused and leaves the table as it was.
    EXPECT_FALSE(table.AddConnection({0, 0, 1, 2, 0}));
    // A negative index is no valid connection here, although RemoveConnections accepts it as a
    // wildcard.
    EXPECT_FALSE(table.AddConnection({0, -1, 1, 2, 0}));
    // A single channel replaces the all-channels connection of the pair, and back.
    EXPECT_TRUE(table.AddConnection({0, 3, 1, 2, 5}));
    EXPECT_TRUE(table.AddConnection({0, 3, 1, 2, 7}));
    // Channel 5 displaced the all-channels entry of port 3, and channel 7 then joined it, which
    // makes two entries for port 3 and one for port 0.
    ASSERT_EQ(table.GetConnectionsCount(), 3);
    EXPECT_EQ(table.GetConnection(0), (Connection{0, 0, 1, 2, 0}));
    EXPECT_EQ(table.GetConnection(1), (Connection{0, 3, 1, 2, 5}));
    EXPECT_EQ(table.GetConnection(2), (Connection{0, 3, 1, 2, 7}));
    // Going back to all channels swallows both the channel 5 and the channel 7 entry, so the count
    // falls from 3 to 2.
    EXPECT_TRUE(table.AddConnection({0, 3, 1, 2, 0}));
    EXPECT_EQ(table.GetConnectionsCount(), 2);
    // The -1 matches any source index, so the entries of ports 0 and 3 both go in one call.
    EXPECT_TRUE(table.RemoveConnections({0, -1, 1, 2, 0}));
    EXPECT_EQ(table.GetConnectionsCount(), 0);
    // Even a pattern that matches everything returns false when the table holds nothing to remove.
    EXPECT_FALSE(table.RemoveConnections({-1, -1, -1, -1, 0}));
}

TEST(MIDIRouter, ASingleUnfilteredHostInputIsReadDirectly)
{
    CMIDIRouter router(4, false);
    CMIDIRoutingTable table;
    table.AddConnection({0, 0, 1, 1, 0});
    // The router keeps the address and not a copy: later tests compare GetRoutingTable() with it.
    // The table has to stay alive while it is in use.
    router.SetRoutingTable(&table);
    CMIDIRouterNode node(router);
    HostEvents host;
    host.Add(Message(0x90, 3));
    CFilterProcessContext context = Block(64);
    // Set beforehand so that the null check below proves Route resets the field.
    context.midiInputTarget = &host;
    router.Route(node, 1, &host.GetEvents(), context);
    // Comparing addresses shows that the list is passed on without a copy.
    EXPECT_EQ(context.midiInput, &host.GetEvents());
    EXPECT_EQ(context.midiOutput, nullptr);
    EXPECT_EQ(context.midiInputTarget, nullptr);

    // Another node index gets nothing; without a table no node does.
    CFilterProcessContext other = Block(64);
    router.Route(node, 0, &host.GetEvents(), other);
    EXPECT_EQ(other.midiInput, nullptr);
    router.SetRoutingTable(nullptr);
    // The context still holds the input of the first route, so this also shows that Route
    // overwrites a stale pointer with null.
    router.Route(node, 1, &host.GetEvents(), context);
    EXPECT_EQ(context.midiInput, nullptr);
}

TEST(MIDIRouter, ASinglePortInputIsLimitedToTheBlock)
{
    CMIDIRouter router(4, false);
    CMIDIRoutingTable table;
    table.AddConnection({0, 2, 1, 0, 0});
    router.SetRoutingTable(&table);
    CMIDIRouterNode node(router);
    // Sent out of order, and with one event past the end of the block: 70 is dropped and only 10
    // remains. A host list that is read in place is not cut this way.
    router.GetPort(2)->ReceiveEvent(Message(0x91, 70));
    router.GetPort(2)->ReceiveEvent(Message(0x92, 10));
    CFilterProcessContext context = Block(64);
    router.Route(node, 0, nullptr, context);
    EXPECT_EQ(Contents(context.midiInput), (std::vector<std::pair<int, double>>{{0x92, 10}}));
}

TEST(MIDIRouter, BuildsEachNodesInputFromItsConnections)
{
    // The values index the expected array further down, so both must keep the same order.
    enum Source
    {
        None,
        Host,
        Port3,
        Merged
    };
    struct Case
    {
        const char* what;
        std::vector<Connection> connections;
        Source source;
        std::vector<std::pair<int, double>> events;
    };
    // The event at 80 lies outside the block of 64. It stays visible when the host list is read in
    // place and disappears when the list is merged.
    const std::vector<std::pair<int, double>> hostEvents = {{0x90, 5}, {0x90, 30}, {0x90, 80}};
    // In the filtered case channel 11 corresponds to a low status nibble of 10. Of port 2's events
    // 0x9A at 50 therefore passes and 0x92 at 40 does not, while port 3 contributes its events at
    // 1 and 20.
    const Case cases[] = {
        {"host only, read in place", {{0, 0, 1, 0, 0}}, Host, hostEvents},
        {"port only, limited to the block", {{0, 3, 1, 0, 0}}, Port3, {{0x93, 1}, {0x93, 20}}},
        {"host and port merged in time order",
         {{0, 0, 1, 0, 0}, {0, 3, 1, 0, 0}},
         Merged,
         {{0x93, 1}, {0x90, 5}, {0x93, 20}, {0x90, 30}}},
        {"two ports, one filtered",
         {{0, 2, 1, 0, 11}, {0, 3, 1, 0, 0}},
         Merged,
         {{0x93, 1}, {0x93, 20}, {0x9A, 50}}},
        {"unknown port ignored", {{0, 0, 1, 0, 0}, {0, 9, 1, 0, 0}}, Host, hostEvents},
        {"other node's input ignored", {{0, 0, 1, 1, 0}, {1, 0, 1, 1, 0}}, None, {}},
    };
    for (const Case& c : cases)
    {
        // A new router for each case keeps port events from leaking into the next one.
        CMIDIRouter router(4, false);
        CMIDIRoutingTable table;
        for (const Connection& connection : c.connections)
            table.AddConnection(connection);
        router.SetRoutingTable(&table);
        router.GetPort(3)->ReceiveEvent(Message(0x93, 20));
        router.GetPort(3)->ReceiveEvent(Message(0x93, 1));
        // Exactly the block length, and so the first time that no longer belongs to the block; no
        // expected list contains it.
        router.GetPort(3)->ReceiveEvent(Message(0x93, 64));
        router.GetPort(2)->ReceiveEvent(Message(0x92, 40));
        router.GetPort(2)->ReceiveEvent(Message(0x9A, 50));
        CMIDIRouterNode node(router);
        HostEvents host;
        for (const auto& [status, time] : hostEvents)
            host.Add(Message(status, time));
        CFilterProcessContext context = Block(64);
        router.Route(node, 0, &host.GetEvents(), context);

        // The address tells which buffer Route chose, which the contents alone could not show.
        // Port 3 is handed out as an interface, hence the cast to reach its event list.
        const Events* expected[] = {nullptr, &host.GetEvents(),
                                    &dynamic_cast<CBufferMIDITarget*>(router.GetPort(3))->GetEvents(),
                                    &node.GetInputBuffer().GetEvents()};
        EXPECT_EQ(context.midiInput, expected[c.source]) << c.what;
        EXPECT_EQ(Contents(context.midiInput), c.events) << c.what;
        // The host's own events are never touched.
        EXPECT_EQ(Contents(&host.GetEvents()), hostEvents) << c.what;
    }
}

// Nodes routed one after another may share an input buffer: each route starts from an
// empty merge, so a node never sees what the previous one merged.
TEST(MIDIRouter, NodesSharingAnInputBufferEachSeeTheirOwnMerge)
{
    CMIDIRouter router(4, false);
    CMIDIRoutingTable table;
    table.AddConnection({0, 0, 1, 0, 0}); // host and port 3 merged into node 0
    table.AddConnection({0, 3, 1, 0, 0});
    table.AddConnection({0, 2, 1, 1, 0}); // port 2 and a filtered port 3 into node 1
    table.AddConnection({0, 3, 1, 1, 4});
    router.SetRoutingTable(&table);
    router.GetPort(3)->ReceiveEvent(Message(0x93, 20));
    // A channel 1 event inside port 3: node 0 takes it unfiltered, while the channel 4 filter of
    // node 1 must hold it back.
    router.GetPort(3)->ReceiveEvent(Message(0x90, 10));
    router.GetPort(2)->ReceiveEvent(Message(0x92, 40));
    CBufferMIDITarget shared(CMIDIRouter::PortCapacity);
    // Given a buffer, a node merges into that one, so both nodes write to the same storage. The
    // first node's input is valid only until the second is routed.
    CMIDIRouterNode first(router, &shared), second(router, &shared);
    EXPECT_EQ(&first.GetInputBuffer(), &shared);
    EXPECT_EQ(&second.GetInputBuffer(), &shared);
    HostEvents host;
    host.Add(Message(0x90, 5));

    CFilterProcessContext context = Block(64);
    router.Route(first, 0, &host.GetEvents(), context);
    EXPECT_EQ(context.midiInput, &shared.GetEvents());
    EXPECT_EQ(Contents(context.midiInput), (std::vector<std::pair<int, double>>{{0x90, 5}, {0x90, 10}, {0x93, 20}}));
    router.Route(second, 1, &host.GetEvents(), context);
    // Channel 4 lets 0x93 at 20 through and stops 0x90 at 10; port 2 adds 40. The host's event at
    // 5 is gone, which proves the merge was restarted. Port 3 could be read a second time because
    // the first route did not consume it.
    EXPECT_EQ(Contents(context.midiInput), (std::vector<std::pair<int, double>>{{0x93, 20}, {0x92, 40}}));
}

TEST(MIDIRouter, ChannelFilterPassesItsChannelAndEveryMessageWithoutOne)
{
    HostEvents host;
    host.Add(Message(0x94, 1))        // channel 5 note on
        .Add(Message(0x95, 2))        // channel 6
        .Add(Message(0xB4, 3))        // channel 5 control change
        .Add(Message(0xF2, 4, 0x10))  // song position pointer (reads as channel 3)
        .Add(Message(0xF1, 5, 0x25))  // time code quarter frame (reads as channel 2)
        .Add(Message(0xF8, 6))        // timing clock
        .Add(Message(0xF0, 7, 0x7E))  // system exclusive
        .Add(Message(0x90, 8));       // channel 1
    struct Case
    {
        int channel;
        std::vector<double> passed; // times of the events that pass
    };
    // A channel message carries its channel minus one in the low nibble, so 0x94 is channel 5.
    // Statuses from 0xF0 up have no channel and pass each filter: times 4 to 7 appear in every
    // row, even though 0xF2 would read as channel 3.
    const Case cases[] = {
        {5, {1, 3, 4, 5, 6, 7}},
        {3, {4, 5, 6, 7}},
        {2, {4, 5, 6, 7}},
        {1, {4, 5, 6, 7, 8}},
        {0, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        // Through SendFiltered directly, and through a filtered route.
        CBufferMIDITarget direct(16);
        CMIDIRouter::SendFiltered(direct, host.GetEvents(), c.channel);
        CMIDIRouter router(2, false);
        CMIDIRoutingTable table;
        // With channel 0 the route is unfiltered and reads the host list in place; the other
        // channels go through the merge buffer. All times are below 64, so the block limit removes
        // nothing and both paths must agree.
        table.AddConnection({0, 0, 1, 0, c.channel});
        router.SetRoutingTable(&table);
        CMIDIRouterNode node(router);
        CFilterProcessContext context = Block(64);
        router.Route(node, 0, &host.GetEvents(), context);
        for (const Events* events : {&direct.GetEvents(), context.midiInput})
        {
            std::vector<double> times;
            for (const auto& [status, time] : Contents(events))
                times.push_back(time);
            EXPECT_EQ(times, c.passed) << "channel " << c.channel;
        }
    }
}

TEST(MIDIRouter, OutputsFanOutToEveryFedPort)
{
    CMIDIRouter router(5, false);
    CMIDIRoutingTable table;
    // Here the node is the source: node 2 feeds port 1, and with the next line port 4 as well.
    table.AddConnection({1, 2, 0, 1, 0});
    table.AddConnection({1, 2, 0, 4, 0});
    table.AddConnection({1, 2, 0, 9, 0}); // no such port
    table.AddConnection({1, 3, 0, 2, 0}); // another node
    router.SetRoutingTable(&table);
    CMIDIRouterNode node(router);
    CFilterProcessContext context = Block(64);
    router.Route(node, 2, nullptr, context);
    ASSERT_EQ(context.midiOutput, &node.GetOutputMux());
    // Port 9 does not exist among the five ports and the last connection belongs to node 3, which
    // leaves ports 1 and 4.
    EXPECT_EQ(node.GetOutputMux().GetTargetsCount(), 2);
    context.midiOutput->ReceiveEvent(Message(0x90, 12));

    struct Expect
    {
        int port;
        int events;
    };
    for (const Expect& e : {Expect{0, 0}, Expect{1, 1}, Expect{2, 0}, Expect{3, 0}, Expect{4, 1}})
    {
        // A new target for each port, so the count belongs to that port alone.
        CBufferMIDITarget flushed(8);
        EXPECT_TRUE(router.FlushPort(&flushed, e.port));
        EXPECT_EQ(flushed.GetEvents().GetCount(), e.events) << "port " << e.port;
    }
    // A new block starts from empty ports.
    router.ClearPorts();
    CBufferMIDITarget flushed(8);
    router.FlushPort(&flushed, 1);
    EXPECT_EQ(flushed.GetEvents().GetCount(), 0);
}

TEST(MIDIRouter, FlushPortReportsTheTargetsAnswer)
{
    CMIDIRouter router(2, false);
    CRefusingTarget refusing;
    // Having nothing to deliver counts as success: no target, a port outside 0 to 1, or an empty
    // port. The refusing target is not even asked, as its zero count shows.
    EXPECT_TRUE(router.FlushPort(nullptr, 0));
    EXPECT_TRUE(router.FlushPort(&refusing, 2));
    EXPECT_TRUE(router.FlushPort(&refusing, -1));
    EXPECT_TRUE(router.FlushPort(&refusing, 1)); // empty
    EXPECT_EQ(refusing.received, 0);
    router.GetPort(1)->ReceiveEvent(Message(0x90, 9));
    router.GetPort(1)->ReceiveEvent(Message(0x91, 2));
    CBufferMIDITarget flushed(8);
    // Flushing copies in time order and leaves the port filled. Otherwise the refusing target
    // below would meet an empty port and the answer would be true.
    EXPECT_TRUE(router.FlushPort(&flushed, 1));
    EXPECT_EQ(Contents(&flushed.GetEvents()), (std::vector<std::pair<int, double>>{{0x91, 2}, {0x90, 9}}));
    EXPECT_FALSE(router.FlushPort(&refusing, 1));
    EXPECT_EQ(router.GetPort(5), nullptr);
    EXPECT_EQ(router.GetPort(-1), nullptr);
}

TEST(MIDITargetMux, PassesEventsToEveryTarget)
{
    CMIDITargetMux mux(3);
    CBufferMIDITarget a(8), b(8);
    CRefusingTarget refusing;
    // With no targets there is nobody to refuse, so the result is true.
    EXPECT_TRUE(mux.ReceiveEvent(Message(0x90, 1)));
    EXPECT_TRUE(mux.AddTarget(&a));
    // A null target is accepted and takes up one of the three places, which is why the fourth
    // AddTarget fails. Delivery skips it.
    EXPECT_TRUE(mux.AddTarget(nullptr));
    EXPECT_TRUE(mux.AddTarget(&b));
    EXPECT_FALSE(mux.AddTarget(&refusing));
    EXPECT_TRUE(mux.ReceiveEvent(Message(0x90, 1)));
    HostEvents events;
    events.Add(Message(0x91, 2)).Add(Message(0x92, 3));
    EXPECT_TRUE(mux.ReceiveEvents(events.GetEvents()));
    for (CBufferMIDITarget* target : {&a, &b})
        EXPECT_EQ(Contents(&target->GetEvents()),
                  (std::vector<std::pair<int, double>>{{0x90, 1}, {0x91, 2}, {0x92, 3}}));

    mux.ClearTargets();
    mux.AddTarget(&a);
    mux.AddTarget(&refusing);
    // One refusal makes the result false, but the other target still receives the event.
    EXPECT_FALSE(mux.ReceiveEvent(Message(0x90, 1)));
    EXPECT_FALSE(mux.ReceiveEvents(events.GetEvents()));
    // One single event plus a list of two.
    EXPECT_EQ(refusing.received, 3);
    // Three events from before, then one and two more. ClearTargets only detaches the buffer and
    // does not empty it.
    EXPECT_EQ(a.GetEvents().GetCount(), 6);
}

TEST(MIDIRouter, PortsWithLocksTakeEventsFromSeveralThreads)
{
    constexpr int threads = 4;
    constexpr int perThread = 500;
    // The second argument builds the ports with locks, and EnableLocks switches them on for the
    // time the threads run.
    CMIDIRouter router(2, true);
    router.EnableLocks(true);
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&router, t] {
            for (int i = 0; i < perThread; ++i)
                router.GetPort(1)->ReceiveEvent(Message(0x90 + t, double(i)));
        });
    for (std::thread& sender : senders)
        sender.join();
    // All senders have been joined, so the flush needs no lock.
    router.EnableLocks(false);
    // Room for all 2000 events, so a lower count can only come from the port.
    CBufferMIDITarget flushed(threads * perThread);
    router.FlushPort(&flushed, 1);
    EXPECT_EQ(flushed.GetEvents().GetCount(), threads * perThread);
}

namespace
{
int Capacity(IMIDITarget* target)
{
    // Returns -1 for null or another kind of target, to keep that apart from 0, a buffer that has
    // no storage yet.
    auto* buffer = dynamic_cast<CBufferMIDITarget*>(target);
    return buffer ? buffer->GetCapacity() : -1;
}

// Runs blocks (Update) until the table is in use; false after a few seconds.
bool UpdateUntilInUse(CMIDIRouter& router, const CMIDIRoutingTable& table)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Yields when Update returns false, which gives the worker a chance to run instead of spinning
    // through blocks.
    while (router.GetRoutingTable() != &table && std::chrono::steady_clock::now() < end)
        if (!router.Update())
            std::this_thread::yield();
    return router.GetRoutingTable() == &table;
}
} // namespace

// A router reserving on demand gives ports and merged inputs their room only when a table in
// use needs them: from its stock at once, or from its worker, the previous table staying in
// use until then.
TEST(MIDIRouter, StorageOnDemandComesFromTheStockOrTheWorker)
{
    // With {0}, port 0 has its storage from the start while port 3 begins with a capacity of 0.
    CMIDIRouter router(8, false, {0});
    CBufferMIDITarget* input = router.CreateInput(0, 2);
    CMIDIRouterNode first(router, input), second(router, input);
    EXPECT_EQ(Capacity(router.GetPort(0)), CMIDIRouter::PortCapacity);
    EXPECT_EQ(Capacity(router.GetPort(3)), 0);
    EXPECT_EQ(input->GetCapacity(), 0);

    CMIDIRoutingTable direct;
    direct.AddConnection({0, 0, 1, 0, 0});
    EXPECT_TRUE(router.SetRoutingTable(&direct));
    EXPECT_EQ(input->GetCapacity(), 0) << "a single unfiltered input merges nothing";

    // Node 1 feeds port 3, which node 0 merges with the host's events: a port and an input.
    CMIDIRoutingTable merged;
    merged.AddConnection({1, 1, 0, 3, 0});
    merged.AddConnection({0, 3, 1, 0, 0});
    merged.AddConnection({0, 0, 1, 0, 0});
    // True means that the table is in use at once. It needs two buffers, for port 3 and for the
    // shared input, and the stock covers both.
    EXPECT_TRUE(router.SetRoutingTable(&merged));
    EXPECT_EQ(Capacity(router.GetPort(3)), CMIDIRouter::PortCapacity);
    EXPECT_EQ(input->GetCapacity(), CMIDIRouter::PortCapacity);
    HostEvents host;
    host.Add(Message(0x90, 5));
    CFilterProcessContext writer = Block(64), reader = Block(64);
    router.ClearPorts();
    // Node 1 has to be routed and write its event before node 0 is routed, because node 0 merges
    // what port 3 holds at that moment.
    router.Route(second, 1, &host.GetEvents(), writer);
    ASSERT_NE(writer.midiOutput, nullptr);
    writer.midiOutput->ReceiveEvent(Message(0x91, 2));
    router.Route(first, 0, &host.GetEvents(), reader);
    EXPECT_EQ(Contents(reader.midiInput), (std::vector<std::pair<int, double>>{{0x91, 2}, {0x90, 5}}));

    // Four new ports are more than the stock holds: the worker reserves them.
    CMIDIRoutingTable wide;
    for (int port = 4; port < 8; ++port)
        wide.AddConnection({1, 1, 0, port, 0});
    EXPECT_FALSE(router.SetRoutingTable(&wide));
    EXPECT_EQ(router.GetRoutingTable(), &merged) << "the table in use stays while the worker reserves";
    ASSERT_TRUE(UpdateUntilInUse(router, wide));
    for (int port = 4; port < 8; ++port)
        EXPECT_EQ(Capacity(router.GetPort(port)), CMIDIRouter::PortCapacity) << port;
    router.ClearPorts();
    router.Route(second, 1, &host.GetEvents(), writer);
    EXPECT_TRUE(writer.midiOutput->ReceiveEvent(Message(0x92, 1)));
    CBufferMIDITarget flushed(8);
    router.FlushPort(&flushed, 7);
    EXPECT_EQ(Contents(&flushed.GetEvents()), (std::vector<std::pair<int, double>>{{0x92, 1}}));

    // Ports given their storage on demand (3 from the stock, 7 by the worker) are emptied
    // with the others.
    router.GetPort(3)->ReceiveEvent(Message(0x93, 0));
    router.ClearPorts();
    CBufferMIDITarget left(8);
    router.FlushPort(&left, 3);
    router.FlushPort(&left, 7);
    EXPECT_EQ(left.GetEvents().GetCount(), 0);
}

// The processing thread installs storage and takes spares while the worker reserves and
// refills: each table needs three new ports, more than the stock.
TEST(MIDIRouter, StorageOnDemandMeetsItsWorker)
{
    constexpr int tables = 12;
    // Port 0 plus three ports of its own for each table: table 0 uses 1 to 3 and table 11 uses 34
    // to 36. No table finds storage left ready by an earlier one.
    CMIDIRouter router(1 + 3 * tables, false, {0});
    CBufferMIDITarget* input = router.CreateInput(0, 2);
    CMIDIRouterNode first(router, input), second(router, input);
    HostEvents host;
    host.Add(Message(0x90, 5));
    // Sized once up front, so the addresses handed to the router stay valid.
    std::vector<CMIDIRoutingTable> maps(tables);
    for (int t = 0; t < tables; ++t)
    {
        for (int port = 1 + 3 * t; port <= 3 + 3 * t; ++port)
        {
            maps[size_t(t)].AddConnection({1, 1, 0, port, 0});
            maps[size_t(t)].AddConnection({0, port, 1, 0, 0});
        }
        // The result is ignored because the loop below handles both a table in use at once and one
        // that is still waiting.
        router.SetRoutingTable(&maps[size_t(t)]);
        int blocks = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Runs at least one block even if the table is already in use. Update comes first, so a
        // table that takes over does so before the ports are cleared and routed.
        do
        {
            router.Update();
            router.ClearPorts();
            CFilterProcessContext writer = Block(64), reader = Block(64);
            router.Route(second, 1, &host.GetEvents(), writer);
            if (writer.midiOutput)
            {
                EXPECT_TRUE(writer.midiOutput->ReceiveEvent(Message(0x91, 1)));
            }
            router.Route(first, 0, &host.GetEvents(), reader);
            // Whichever table is in use, every port it names delivers the event.
            const int expected = router.GetRoutingTable() ? 3 : 0;
            ASSERT_EQ(Contents(reader.midiInput).size(), size_t(expected)) << "table " << t << ", block " << blocks;
            ++blocks;
        } while (router.GetRoutingTable() != &maps[size_t(t)] && std::chrono::steady_clock::now() < end);
        // Separates success from the loop having run out of time.
        ASSERT_EQ(router.GetRoutingTable(), &maps[size_t(t)]);
    }
}

} // namespace MIDIRouterTestLocal
