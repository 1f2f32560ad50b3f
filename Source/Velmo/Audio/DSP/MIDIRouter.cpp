/*
 * Routes MIDI between numbered ports and processing nodes as a table of connections says, with
 * port 0 standing for the host's events on the input side. Before each node runs, Route points the
 * node's context at its input events and output targets, copying events into a merge buffer only
 * where it must. An on-demand router starts most buffers without storage. A new table therefore
 * waits until the buffers it needs have been given storage by a spare or by ReserveRequested,
 * while Route keeps using the previous table.
 */
#include "Velmo/Audio/DSP/MIDIRouter.h"

#include <algorithm>

#include "Velmo/Audio/MIDI/MIDIEventAccessors.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::MIDI
{

// Nodes given the same `sharedInput` must run one after another, because Route clears that buffer
// for each of them. It has to outlive the node, which keeps a reference. `ownInput` must be
// declared ahead of `inputBuffer`, whose initializer dereferences it.
CMIDIRouterNode::CMIDIRouterNode(CMIDIRouter& router, CBufferMIDITarget* sharedInput)
    : router(router), outputMux(router.GetPortsCount()),
      ownInput(sharedInput ? nullptr : std::make_unique<CBufferMIDITarget>(CMIDIRouter::PortCapacity)),
      inputBuffer(sharedInput ? *sharedInput : *ownInput)
{
}

CMIDIRouter::CMIDIRouter(int portsCount, bool withLocks)
{
    portsCount = std::max(portsCount, 0);
    ports.reserve(size_t(portsCount));
    for (int i = 0; i < portsCount; ++i)
        ports.push_back(std::make_unique<CBufferMIDITarget>(PortCapacity));
    storedPorts.reserve(size_t(portsCount));
    for (const auto& port : ports)
        storedPorts.push_back(port.get());
    // A null entry tells Need that the port has its storage from the start.
    portEntries.assign(size_t(portsCount), nullptr);
    if (withLocks)
    {
        locks.reserve(size_t(portsCount));
        for (int i = 0; i < portsCount; ++i)
            locks.push_back(std::make_unique<System::CCriticalSection>());
    }
}

// Only the ports in `reservedPorts` get storage here. Each of the others starts with capacity 0
// and an entry that tracks its storage until it is installed.
CMIDIRouter::CMIDIRouter(int portsCount, bool withLocks, std::initializer_list<int> reservedPorts)
    : CMIDIRouter(0, false)
{
    onDemand = true;
    portsCount = std::max(portsCount, 0);
    // Room for every port up front, so the later push_back calls in TakeSpare and InstallReady
    // don't allocate. A port is added once at most, here or when its entry becomes installed.
    storedPorts.reserve(size_t(portsCount));
    for (int i = 0; i < portsCount; ++i)
    {
        const bool reserved = std::find(reservedPorts.begin(), reservedPorts.end(), i) != reservedPorts.end();
        ports.push_back(std::make_unique<CBufferMIDITarget>(reserved ? PortCapacity : 0));
        SOnDemand* entry = nullptr;
        if (reserved)
            storedPorts.push_back(ports.back().get());
        else
        {
            entries.push_back(std::make_unique<SOnDemand>());
            entry = entries.back().get();
            entry->buffer = ports.back().get();
            entry->port = true;
            entry->next = firstEntry.load(std::memory_order_relaxed);
            // The release store publishes the entry with its fields and `next` already set, for a
            // thread that walks the list from an acquire load.
            firstEntry.store(entry, std::memory_order_release);
        }
        portEntries.push_back(entry);
    }
    if (withLocks)
        for (int i = 0; i < portsCount; ++i)
            locks.push_back(std::make_unique<System::CCriticalSection>());
    for (SSpare& spare : spares)
    {
        spare.storage.Reallocate(PortCapacity);
        spare.full.store(true, std::memory_order_relaxed);
    }
    // Created last, when the lists and spares it may work on are complete.
    reserveTask.reset(System::CWorkerThreadsPool::GetBackgroundInstance()->CreateTask(&reserveCommand, 0));
}

CMIDIRouter::~CMIDIRouter()
{
    // Waits for a reservation in progress.
    reserveTask.reset();
}

// `firstNode` and `nodesCount` give the range of nodes that use this input, which RequestStorage
// searches for merges. The lock keeps the insertion apart from a running ReserveRequested.
CBufferMIDITarget* CMIDIRouter::CreateInput(int firstNode, int nodesCount)
{
    std::lock_guard<std::mutex> hold(reserveLock);
    inputs.push_back(std::make_unique<CBufferMIDITarget>(onDemand ? 0 : PortCapacity));
    CBufferMIDITarget* input = inputs.back().get();
    if (onDemand)
    {
        entries.push_back(std::make_unique<SOnDemand>());
        SOnDemand* entry = entries.back().get();
        entry->buffer = input;
        entry->firstNode = firstNode;
        entry->nodesCount = std::max(nodesCount, 0);
        entry->next = firstEntry.load(std::memory_order_relaxed);
        firstEntry.store(entry, std::memory_order_release);
    }
    return input;
}

// The table is kept by pointer and must live as long as it is in use. False means it is still
// waiting for storage.
bool CMIDIRouter::SetRoutingTable(const CMIDIRoutingTable* table)
{
    waitingTable = table;
    waiting = true;
    Update();
    return !waiting;
}

bool CMIDIRouter::InstallWaitingTable()
{
    // Runs first, so that storage made ready since the last attempt counts as present in the check
    // below.
    InstallReady();
    if (!RequestStorage(waitingTable))
        return false;
    waiting = false;
    const bool changed = routingTable != waitingTable;
    routingTable = waitingTable;
    // False also when the same table was installed again; `waiting` tells that apart from a table
    // that still waits.
    return changed;
}

// Does the whole cycle on the calling thread: mark what is needed, allocate it, install it. It
// allocates and may block on `reserveLock`, so it doesn't belong on a processing thread.
void CMIDIRouter::ReserveNow()
{
    if (!waiting)
        return;
    RequestStorage(waitingTable);
    ReserveRequested();
    Update();
}

// An entry goes from None through Requested and Ready to Installed, or straight from None to
// Installed when a spare is full. It never goes back.
bool CMIDIRouter::Need(SOnDemand* entry, bool& signal)
{
    if (!entry)
        return true;
    const int state = entry->state.load(std::memory_order_acquire);
    if (state == StorageInstalled)
        return true;
    // Only this thread moves an entry out of None, and a spare out of full.
    signal = true;
    if (state == StorageNone && TakeSpare(*entry))
        return true;
    if (state == StorageNone)
        entry->state.store(StorageRequested, std::memory_order_release);
    return false;
}

bool CMIDIRouter::TakeSpare(SOnDemand& entry)
{
    for (SSpare& spare : spares)
        if (spare.full.load(std::memory_order_acquire))
        {
            entry.buffer->AdoptStorage(spare.storage);
            entry.state.store(StorageInstalled, std::memory_order_relaxed);
            if (entry.port)
                storedPorts.push_back(entry.buffer);
            // Comes last: from here on ReserveRequested may reallocate the spare's storage.
            spare.full.store(false, std::memory_order_release);
            return true;
        }
    return false;
}

// Returns true when every buffer the table needs has storage. Need is called ahead of `&& ready`,
// so one pass requests all missing buffers and not just the first. Type 0 is a port and type 1 a
// node; connections with a port index out of range are ignored here as in Route.
bool CMIDIRouter::RequestStorage(const CMIDIRoutingTable* table)
{
    if (!table || !onDemand)
        return true;
    const int portsCount = GetPortsCount();
    bool ready = true, signal = false;
    const int connections = table->GetConnectionsCount();
    for (int i = 0; i < connections; ++i)
    {
        const CMIDIRoutingTable::MIDIConnection& c = table->GetConnection(i);
        if (c.sourceType == 0 && c.destinationType == 1 && c.sourceIndex >= 0 && c.sourceIndex < portsCount)
            ready = Need(portEntries[size_t(c.sourceIndex)], signal) && ready;
        else if (c.sourceType == 1 && c.destinationType == 0 && c.destinationIndex >= 0 &&
                 c.destinationIndex < portsCount)
            ready = Need(portEntries[size_t(c.destinationIndex)], signal) && ready;
    }
    // An input is needed when one of its nodes merges: two inputs, or a filtered one.
    for (SOnDemand* entry = firstEntry.load(std::memory_order_acquire); entry; entry = entry->next)
    {
        if (entry->firstNode < 0 || entry->state.load(std::memory_order_acquire) == StorageInstalled)
            continue;
        bool merges = false;
        for (int k = entry->firstNode; k < entry->firstNode + entry->nodesCount && !merges; ++k)
        {
            // An unfiltered connection weighs 1 and a filtered one 2. Two unfiltered or one
            // filtered reach 2 and need the buffer, while a single unfiltered one stays at 1, as
            // Route can hand its events over without copying.
            int weight = 0;
            for (int i = 0; i < connections && weight < 2; ++i)
            {
                const CMIDIRoutingTable::MIDIConnection& c = table->GetConnection(i);
                if (c.sourceType == 0 && c.destinationType == 1 && c.destinationIndex == k && c.sourceIndex >= 0 &&
                    c.sourceIndex < portsCount)
                    weight += c.channel == 0 ? 1 : 2;
            }
            merges = weight >= 2;
        }
        if (merges)
            ready = Need(entry, signal) && ready;
    }
    if (signal && reserveTask)
        reserveTask->Signal();
    return ready;
}

// The acquire load of Ready pairs with the release store in ReserveRequested, so the storage is
// complete when the buffer adopts it.
void CMIDIRouter::InstallReady()
{
    for (SOnDemand* entry = firstEntry.load(std::memory_order_acquire); entry; entry = entry->next)
        if (entry->state.load(std::memory_order_acquire) == StorageReady)
        {
            entry->buffer->AdoptStorage(entry->storage);
            entry->state.store(StorageInstalled, std::memory_order_relaxed);
            if (entry->port)
                storedPorts.push_back(entry->buffer);
        }
}

// Does the allocating for both the entries and the spares. The lock keeps two callers from
// reallocating the same storage, and the state changes only after Reallocate, which hands the
// finished storage to the installing thread.
void CMIDIRouter::ReserveRequested()
{
    std::lock_guard<std::mutex> hold(reserveLock);
    for (SOnDemand* entry = firstEntry.load(std::memory_order_acquire); entry; entry = entry->next)
        if (entry->state.load(std::memory_order_acquire) == StorageRequested)
        {
            entry->storage.Reallocate(PortCapacity);
            entry->state.store(StorageReady, std::memory_order_release);
        }
    for (SSpare& spare : spares)
        if (!spare.full.load(std::memory_order_acquire))
        {
            // Holds the empty storage of the buffer that took this one's.
            spare.storage.Reallocate(PortCapacity);
            spare.full.store(true, std::memory_order_release);
        }
}

void CMIDIRouter::EnableLocks(bool enabled)
{
    // A router built without locks has none to attach, so the call does nothing.
    if (locks.size() != ports.size())
        return;
    for (size_t i = 0; i < ports.size(); ++i)
        ports[i]->SetLock(enabled ? locks[i].get() : nullptr);
}

IMIDITarget* CMIDIRouter::GetPort(int index)
{
    return index >= 0 && index < GetPortsCount() ? ports[size_t(index)].get() : nullptr;
}

bool CMIDIRouter::FlushEvents(IMIDITarget* target, CBufferMIDITarget& port)
{
    port.SeekTo(-1.0);
    const Containers::IConstVector<IConstMIDIEvent>& events = port.GetEvents();
    // An empty port counts as delivered, and the target isn't called.
    if (events.GetCount() == 0)
        return true;
    return target->ReceiveEvents(events);
}

// Channel 0 means no filter and passes the list on in one call. With channel 3, a note on channel
// 5 is dropped, while one on channel 3 and any system message pass.
void CMIDIRouter::SendFiltered(IMIDITarget& target, const Containers::IConstVector<IConstMIDIEvent>& events,
                               int channel)
{
    if (channel == 0)
    {
        target.ReceiveEvents(events);
        return;
    }
    for (int i = 0; i < events.GetCount(); ++i)
    {
        const IConstMIDIEvent* event = events.GetAt(i);
        if (!event)
            continue;
        // GetChannel also reads a number out of some system statuses (song position, time
        // code, ...); only channel voice messages are held back by the filter.
        if (!IsChannelMessage(*event) || GetChannel(*event) == channel)
            target.ReceiveEvent(*event);
    }
}

// The pointers left in `context` refer to the host's list, a port or the node's buffer, so they
// hold only until those change. Take a node fed by port 0 unfiltered and then by port 2 on channel
// 3. The first connection sets midiInput to the host list. The second copies that list into the
// buffer, adds port 2's channel 3 events and switches midiInput to the buffer, which is sorted at
// the end.
void CMIDIRouter::Route(CMIDIRouterNode& node, int nodeIndex,
                        const Containers::IConstVector<IConstMIDIEvent>* hostEvents,
                        DSP::CFilterProcessContext& context)
{
    CMIDITargetMux& mux = node.outputMux;
    CBufferMIDITarget& buffer = node.inputBuffer;
    // Everything from the previous call is dropped first, so a node without a connection, or a
    // router without a table, ends up with no MIDI at all.
    mux.ClearTargets();
    buffer.Clear();
    buffer.SeekTo(-1.0);
    context.midiInput = nullptr;
    context.midiOutput = nullptr;
    context.midiInputTarget = nullptr;
    if (!routingTable)
        return;

    // Serves as the merged input and, by its address, as the mark that merging took place.
    const Containers::IConstVector<IConstMIDIEvent>* merged = &buffer.GetEvents();
    const int portsCount = GetPortsCount();
    int inputsTaken = 0;
    bool direct = false;
    for (int i = 0; i < routingTable->GetConnectionsCount(); ++i)
    {
        const CMIDIRoutingTable::MIDIConnection& c = routingTable->GetConnection(i);
        if (c.sourceType == 0 && c.destinationType == 1 && c.destinationIndex == nodeIndex && c.sourceIndex >= 0 &&
            c.sourceIndex < portsCount)
        {
            const int s = c.sourceIndex;
            CBufferMIDITarget& port = *ports[size_t(s)];
            // Only a first, unfiltered input can be passed on uncopied. A time offset rules that
            // out, because the shift is applied to the node's own buffer and not to a list that
            // others may read.
            if (inputsTaken == 0 && c.channel == 0 && mux.GetTimeOffset() == 0 && !node.forceMerge)
            {
                if (s == 0)
                    context.midiInput = hostEvents;
                else
                {
                    port.SeekTo(context.samplesCount);
                    context.midiInput = &port.GetEvents();
                }
                direct = true;
            }
            else
            {
                // A second input ends the direct route, so the events passed on by pointer are
                // copied in first. Clearing `direct` keeps them from being copied again at a third
                // input.
                if (direct && context.midiInput)
                    buffer.ReceiveEvents(*context.midiInput);
                direct = false;
                context.midiInput = merged;
                if (s == 0 && hostEvents)
                    SendFiltered(buffer, *hostEvents, c.channel);
                else
                {
                    port.Sort();
                    SendFiltered(buffer, port.GetEvents(), c.channel);
                }
            }
            ++inputsTaken;
        }
        else if (c.sourceType == 1 && c.sourceIndex == nodeIndex && c.destinationType == 0 &&
                 c.destinationIndex >= 0 && c.destinationIndex < portsCount)
        {
            // However many ports the node feeds, it sees one output, and the mux holds a target
            // for each such connection.
            context.midiOutput = &mux;
            mux.AddTarget(ports[size_t(c.destinationIndex)].get());
        }
    }

    // A direct input skips this, as its list belongs to the host or a port. Merged events arrive
    // one source after another, so they need sorting into one sequence before the offset is
    // applied.
    if (context.midiInput == merged)
    {
        buffer.Sort();
        buffer.AdvanceTime(mux.GetTimeOffset());
        buffer.SeekTo(context.samplesCount);
    }
}

} // namespace Velmo::Audio::MIDI
