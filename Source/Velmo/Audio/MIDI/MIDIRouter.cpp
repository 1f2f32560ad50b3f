/*
 * Carries MIDI events between ports and nodes block by block, following a routing table. What a
 * node sends passes through its mux into port buffers, and a later Route call offers those ports
 * as input to another node, so a sender must be processed before its receiver is routed. The
 * context gets pointers to live views or to the host's events, not copies, so their buffers must
 * stay untouched until the node has been processed. FlushPort passes a port's events on to an
 * outside target.
 */
#include "Velmo/Audio/MIDI/MIDIRouter.h"

#include <algorithm>

#include "Velmo/Audio/MIDI/MIDIEventAccessors.h"

namespace Velmo::Audio::MIDI
{

// Members are initialized in declaration order, so ownInput already exists when inputBuffer binds
// to it. The reference stays bound to the same buffer for the node's whole life.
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
    // The locks are only created here; the ports run unlocked until EnableLocks(true) attaches
    // them.
    if (withLocks)
    {
        locks.reserve(size_t(portsCount));
        for (int i = 0; i < portsCount; ++i)
            locks.push_back(std::make_unique<System::CCriticalSection>());
    }
}

void CMIDIRouter::EnableLocks(bool enabled)
{
    // The sizes differ when the router was built without locks; returning keeps locks[i] below in
    // range.
    if (locks.size() != ports.size())
        return;
    for (size_t i = 0; i < ports.size(); ++i)
        ports[i]->SetLock(enabled ? locks[i].get() : nullptr);
}

IMIDITarget* CMIDIRouter::GetPort(int index)
{
    return index >= 0 && index < GetPortsCount() ? ports[size_t(index)].get() : nullptr;
}

void CMIDIRouter::ClearPorts()
{
    for (const std::unique_ptr<CBufferMIDITarget>& port : ports)
    {
        port->Clear();
        // A view limited by the last block's routing must not cut this block's events.
        port->SeekTo(-1.0);
    }
}

bool CMIDIRouter::FlushPort(IMIDITarget* target, int index)
{
    if (!target || index < 0 || index >= GetPortsCount())
        return true;
    CBufferMIDITarget& port = *ports[size_t(index)];
    // Sorts the port and lifts the limit a direct Route left on its view, so events due after the
    // block are flushed too: with a limit of 512, an event at 600 is still sent.
    port.SeekTo(-1.0);
    const Containers::IConstVector<IConstMIDIEvent>& events = port.GetEvents();
    if (events.GetCount() == 0)
        return true;
    return target->ReceiveEvents(events);
}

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

void CMIDIRouter::Route(CMIDIRouterNode& node, int nodeIndex,
                        const Containers::IConstVector<IConstMIDIEvent>* hostEvents,
                        DSP::CFilterProcessContext& context)
{
    CMIDITargetMux& mux = node.outputMux;
    CBufferMIDITarget& buffer = node.inputBuffer;
    mux.ClearTargets();
    buffer.Clear();
    buffer.SeekTo(-1.0);
    context.midiInput = nullptr;
    context.midiOutput = nullptr;
    context.midiInputTarget = nullptr;
    if (!routingTable)
        return;

    // The view reads the buffer live, so this pointer, taken while the buffer is empty, also shows
    // events added later. It doubles as the mark of a merged input, tested after the loop.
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
            // Filtering by channel or shifting by the time offset needs a copy in the node's
            // buffer, so only a first input with neither is passed on directly.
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
                // A further input ends direct mode: the first one is copied into the buffer before
                // midiInput is overwritten. With ports 0 and 2 feeding the node, the host events
                // move in here and port 2's events are added after them.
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
            // Set only when the node feeds some port; otherwise midiOutput stays null.
            context.midiOutput = &mux;
            mux.AddTarget(ports[size_t(c.destinationIndex)].get());
        }
    }

    if (context.midiInput == merged)
    {
        buffer.Sort();
        // The shift must come before the block limit, which applies to shifted times. With offset
        // 64 and 512 samples, an event at 30 is dropped, one at 100 moves to 36 and is shown, and
        // one at 600 moves to 536 and stays hidden.
        buffer.AdvanceTime(mux.GetTimeOffset());
        buffer.SeekTo(context.samplesCount);
    }
}

} // namespace Velmo::Audio::MIDI
