#pragma once

// MIDI exchange between filters that sit side by side in a composite. The router holds
// numbered ports (event buffers); port 0 stands for the composite's own MIDI input. A
// routing table connects ports to nodes (the filters) and nodes to ports. Per block the owner
// clears the ports, then for each node calls Route, which points the node's MIDI input at
// the ports feeding it (directly when there is a single unfiltered one, else merged in time
// order into the node's input buffer) and its MIDI output at the ports it feeds, then
// processes the node; at the end it flushes the ports that feed the composite's output.
//
// Threads: routing, clearing and flushing run on the processing thread between parallel
// sections. Ports may receive from several threads at once only while their locks are
// enabled. Event storage is reserved at construction (4096 events per port and per node
// input, shared inputs counted once); not copyable.

#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/MIDI/MIDITargetMux.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Audio::MIDI
{

class CMIDIRouter;

// What the router keeps per filter taking part: its output fan-out and its merged input.
// Nodes that are never routed at the same time (the slots of one chain, processed one after
// another) may share one input buffer: each Route starts by clearing it.
class CMIDIRouterNode
{
public:
    // Null sharedInput: the node has its own input buffer. A shared one must outlive the node.
    explicit CMIDIRouterNode(CMIDIRouter& router, CBufferMIDITarget* sharedInput = nullptr);
    CMIDIRouterNode(const CMIDIRouterNode&) = delete;
    CMIDIRouterNode& operator=(const CMIDIRouterNode&) = delete;

    CMIDIRouter& GetRouter() const { return router; }
    CMIDITargetMux& GetOutputMux() { return outputMux; }
    CBufferMIDITarget& GetInputBuffer() { return inputBuffer; }
    // Always build the input in the input buffer, even for a single direct source.
    void SetForceMerge(bool value) { forceMerge = value; }
    bool GetForceMerge() const { return forceMerge; }

private:
    friend class CMIDIRouter;

    CMIDIRouter& router;
    CMIDITargetMux outputMux;
    std::unique_ptr<CBufferMIDITarget> ownInput;
    CBufferMIDITarget& inputBuffer;
    bool forceMerge = false;
};

class CMIDIRouter
{
public:
    static constexpr int PortCapacity = 4096;

    CMIDIRouter(int portsCount, bool withLocks);
    CMIDIRouter(const CMIDIRouter&) = delete;
    CMIDIRouter& operator=(const CMIDIRouter&) = delete;
    virtual ~CMIDIRouter() = default;

    // Not owned; null routes nothing. May change between blocks.
    void SetRoutingTable(const CMIDIRoutingTable* table) { routingTable = table; }
    const CMIDIRoutingTable* GetRoutingTable() const { return routingTable; }

    // Attaches each port's lock (when the router was built with locks), so that several
    // threads may send to a port; detaches them when disabled.
    void EnableLocks(bool enabled);
    int GetPortsCount() const { return int(ports.size()); }
    // Null for an index out of range.
    IMIDITarget* GetPort(int index);
    // Empties every port; the owner calls it at the start of each block.
    void ClearPorts();
    // Hands every event of the port, in time order, to the target; true for a null target,
    // an unknown port or an empty port, else the target's answer.
    bool FlushPort(IMIDITarget* target, int index);

    // Sets the context's midiInput and midiOutput for node `nodeIndex` from the routing table
    // (midiInputTarget becomes null). hostEvents are the composite's input events (port 0).
    void Route(CMIDIRouterNode& node, int nodeIndex, const Containers::IConstVector<IConstMIDIEvent>* hostEvents,
               DSP::CFilterProcessContext& context);
    // Channel 0 passes every event; channel 1..16 passes the messages of that channel and
    // every message without a channel (system and system-exclusive messages).
    static void SendFiltered(IMIDITarget& target, const Containers::IConstVector<IConstMIDIEvent>& events,
                             int channel);

private:
    const CMIDIRoutingTable* routingTable = nullptr;
    std::vector<std::unique_ptr<CBufferMIDITarget>> ports;
    std::vector<std::unique_ptr<System::CCriticalSection>> locks;
};

} // namespace Velmo::Audio::MIDI
