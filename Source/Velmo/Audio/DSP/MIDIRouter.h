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
// enabled. Event storage (4096 events per port and per node input, shared inputs counted
// once) is reserved at construction, or, for a router that reserves on demand, for the
// listed ports only: the other ports and the inputs it makes get theirs from a worker
// thread when a routing table first uses them, or at once from a small stock of spare storage
// that the worker keeps full. Not copyable.

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/MIDI/MIDITargetMux.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/WorkerTask.h"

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

    CMIDITargetMux& GetOutputMux() { return outputMux; }
    CBufferMIDITarget& GetInputBuffer() { return inputBuffer; }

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
    // Storage kept in stock by a router that reserves on demand: a table that needs no more new
    // buffers than this (one edit of a map needs at most a port and an input) is in use at once.
    static constexpr int SpareStorage = 2;

    // Every port reserved at construction.
    CMIDIRouter(int portsCount, bool withLocks);
    // Storage on demand: only the ports in reservedPorts are reserved at construction.
    CMIDIRouter(int portsCount, bool withLocks, std::initializer_list<int> reservedPorts);
    CMIDIRouter(const CMIDIRouter&) = delete;
    CMIDIRouter& operator=(const CMIDIRouter&) = delete;
    virtual ~CMIDIRouter();

    // A merged-input buffer, owned by the router, for nodes firstNode .. firstNode +
    // nodesCount - 1 to share (nodes routed one after another). Reserved at once unless the
    // router reserves on demand: then a table in which one of these nodes merges (two inputs,
    // or a channel filter) waits for it. Nodes that force merging or shift time need an input
    // of their own. Not while processing runs.
    CBufferMIDITarget* CreateInput(int firstNode, int nodesCount);

    // Not owned; null routes nothing. May change between blocks. The table is in use at once
    // (true) unless it needs more ports or inputs without storage than the stock covers: the
    // worker is asked to reserve them, and the table in use stays until Update finds them.
    bool SetRoutingTable(const CMIDIRoutingTable* table);
    // The table in use.
    const CMIDIRoutingTable* GetRoutingTable() const { return routingTable; }
    // Processing thread, at the start of a block before any routing: installs the storage the
    // worker reserved and puts a waiting table in use once all it needs is there. True when
    // the table in use changed. Allocates nothing and never waits.
    bool Update()
    {
        // Nothing waits (the usual block): inline, without a call.
        return waiting && InstallWaitingTable();
    }
    // Off the audio thread, outside processing: reserves at once what a waiting table needs
    // and puts it in use.
    void ReserveNow();
    bool IsWaiting() const { return waiting; }

    // Attaches each port's lock (when the router was built with locks), so that several
    // threads may send to a port; detaches them when disabled.
    void EnableLocks(bool enabled);
    int GetPortsCount() const { return int(ports.size()); }
    // Null for an index out of range. A port reserved on demand has no room until a table in
    // use needs it.
    IMIDITarget* GetPort(int index);
    // Empties every port; the owner calls it at the start of each block.
    void ClearPorts()
    {
        // A view limited by the last block's routing must not cut this block's events.
        for (CBufferMIDITarget* port : storedPorts)
            port->Reset();
    }
    // Hands every event of the port, in time order, to the target; true for a null target,
    // an unknown port or an empty port, else the target's answer.
    bool FlushPort(IMIDITarget* target, int index)
    {
        if (!target || index < 0 || index >= GetPortsCount())
            return true;
        CBufferMIDITarget& port = *ports[size_t(index)];
        // An empty port (the usual block) is left as seeking would leave it.
        if (port.IsEmpty())
        {
            port.Reset();
            return true;
        }
        return FlushEvents(target, port);
    }

    // Sets the context's midiInput and midiOutput for node `nodeIndex` from the routing table
    // (midiInputTarget becomes null). hostEvents are the composite's input events (port 0).
    void Route(CMIDIRouterNode& node, int nodeIndex, const Containers::IConstVector<IConstMIDIEvent>* hostEvents,
               DSP::CFilterProcessContext& context);
    // Channel 0 passes every event; channel 1..16 passes the messages of that channel and
    // every message without a channel (system and system-exclusive messages).
    static void SendFiltered(IMIDITarget& target, const Containers::IConstVector<IConstMIDIEvent>& events,
                             int channel);

private:
    // A buffer whose storage comes on demand. The processing thread moves it from None to
    // Requested and from Ready to Installed (taking the storage); the worker, holding
    // reserveLock, from Requested to Ready (filling the storage).
    enum EStorage
    {
        StorageNone,
        StorageRequested,
        StorageReady,
        StorageInstalled
    };
    struct SOnDemand
    {
        CBufferMIDITarget* buffer = nullptr;
        int firstNode = -1; // -1 for a port
        bool port = false;
        int nodesCount = 0;
        Core::Array<CMIDIEvent> storage;
        std::atomic<int> state{StorageNone};
        // Prepended by CreateInput: readers walking from the head meet only complete entries.
        SOnDemand* next = nullptr;
    };

    // Update's part for a waiting table.
    bool InstallWaitingTable();
    // Requests what the table needs and lacks; true when all of it is installed.
    bool RequestStorage(const CMIDIRoutingTable* table);
    bool Need(SOnDemand* entry, bool& signal);
    // Processing thread: gives the entry a spare storage when one is full.
    bool TakeSpare(SOnDemand& entry);
    void InstallReady();
    // Worker: fills every requested storage.
    void ReserveRequested();
    bool FlushEvents(IMIDITarget* target, CBufferMIDITarget& port);

    const CMIDIRoutingTable* routingTable = nullptr;
    const CMIDIRoutingTable* waitingTable = nullptr;
    bool waiting = false;
    bool onDemand = false;
    std::vector<std::unique_ptr<CBufferMIDITarget>> ports;
    // The ports that have storage (room for the count reserved at construction): a port
    // without any can hold no event, so clearing passes it by.
    std::vector<CBufferMIDITarget*> storedPorts;
    std::vector<std::unique_ptr<System::CCriticalSection>> locks;
    std::vector<std::unique_ptr<CBufferMIDITarget>> inputs;
    std::vector<std::unique_ptr<SOnDemand>> entries;
    std::vector<SOnDemand*> portEntries; // by port, null for a reserved port
    // Full: the processing thread may take the storage; empty: the worker refills it.
    struct SSpare
    {
        Core::Array<CMIDIEvent> storage;
        std::atomic<bool> full{false};
    };
    SSpare spares[SpareStorage];
    std::atomic<SOnDemand*> firstEntry{nullptr};
    std::mutex reserveLock;               // the worker's, and CreateInput's, never the audio thread's
    Core::TCommand<CMIDIRouter> reserveCommand{this, &CMIDIRouter::ReserveRequested};
    std::unique_ptr<System::IPoolWorkerTask> reserveTask;
};

} // namespace Velmo::Audio::MIDI
