// The per-block logic of the mixer: from its parameter values to the state of its graph.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>

#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "PluginsFilters/NetMixer/NetMixer.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/FileRecorder.h"
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/Audio/DSP/HostedPluginLock.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"

namespace PluginsFilters
{

using namespace Velmo::Audio::DSP;
using Velmo::Audio::PluginHost::CParamsMappingTable;

namespace
{
int Nearest(double x)
{
    return Filters::RoundToInt(x);
}

// Switch parameters arrive as doubles. Exactly 0.5 counts as off, and so does NaN, because the
// comparison is then false.
bool On(double x)
{
    return x > 0.5;
}

// An index past the end of the flags, or a null flag, reads as unchanged. A negative index is not
// filtered here, so callers with optional properties test for >= 0 first.
bool Changed(const IConstFilterProperties& values, int kind, int index)
{
    const auto& flags = values.GetDirtyFlags(kind);
    const Velmo::Core::IDirty* flag = index < flags.GetCount() ? flags.GetAt(index) : nullptr;
    return flag && flag->IsDirty();
}

// A value reported by a peer, made finite and bounded before it becomes a sample count.
double Bounded(double value)
{
    // std::clamp would hand NaN through, and converting NaN to an integer is undefined, so NaN and
    // both infinities become 0 before the clamp.
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(value, -CNetMixer::MaxPeerSamples, CNetMixer::MaxPeerSamples);
}
} // namespace

void CNetMixer::Init(double sampleRate, const CFilterInitConfig& config)
{
    CFilterChain::Init(sampleRate, config);
    // Stays true until the first RunBlock. While it is set, ApplyParamChanges may reserve router
    // storage on the spot instead of waiting for the worker.
    settingUp = true;
    latencyInputsValid = false;
    router->ReserveNow();
    if (router->Update())
        graphDirty = true;
    Hold(routedMap, midiMap);
}

// The order matters: the chain's slots receive new plug-ins in the base call, so macros that could
// not reach their target during ApplyParamChanges are tried again after it.
void CNetMixer::UpdateInputs(const IConstFilterProperties& inputs)
{
    ApplyParamChanges(inputs);
    CFilterChain::UpdateInputs(inputs);
    ApplyPendingMacros();
}

// Turns the flat parameter list into branch counts, parameter mappings and the flags that the
// latency and multicore steps read later. It runs from UpdateInputs and, within a block, for the
// start and end values of the variations. A list shorter than InputParamsCount is ignored as a
// whole, so the fixed positions used below need no further range checks.
void CNetMixer::ApplyParamChanges(const IConstFilterProperties& values)
{
    const auto& v = values.GetParamValues();
    if (v.GetCount() < InputParamsCount)
        return;
    // The sync and compensation flags set below are not part of the latency snapshot. Without this
    // reset RecomputeLatencies could find equal inputs and keep delays computed from the old
    // flags.
    latencyInputsValid = false;
    auto value = [&](int k) { return v.GetValue(k); };
    // On the first pass everything counts as changed, so bus count, multicore and aux are set up
    // even when their dirty flags are clean.
    auto changed = [&](int k) { return firstParams || Changed(values, FilterObjectParams, k); };

    // 1-2. Strips and their solo.
    activeStrips = std::clamp(Nearest(value(PosInputs)), 0, StripsCount);
    strips->SetActiveBranchCount(activeStrips);
    bool solo = false;
    // Just the active strips are searched, so a solo left on in a strip beyond the current count
    // does not mute the ones in use.
    for (int i = 0; i < activeStrips && !solo; ++i)
        solo = Nearest(value(PosStripFirst + StripWidth * i + StripSolo)) != 0;
    for (int i = 0; i < activeStrips; ++i)
    {
        const bool own = !solo || Nearest(value(PosStripFirst + StripWidth * i + StripSolo)) != 0;
        // A strip that keeps its own mute gets the pair (1, 0); one shut out by another's solo
        // gets (0, 1). With three strips and solo on strip 1, strips 0 and 2 get (0, 1).
        strips->SetItemParamMapping(i, StripMute, own ? 1.0 : 0.0, own ? 0.0 : 1.0);
    }

    // 3. Busses: network bus n runs while "Busses" > n.
    if (changed(PosBusses))
    {
        // The count includes the self bus at item 0, hence the minimum of 1. A value of 3 gives b
        // = 3 and activeBusses = 2: the self bus plus network busses 1 and 2.
        const int b = std::clamp(Nearest(value(PosBusses)), 1, NetworkBussesCount + 1);
        activeBusses = b - 1;
        busses->SetActiveBranchCount(b);
        // Runs over the inactive busses too, so that those just switched off get 0 for send and
        // receive.
        for (int n = 1; n <= NetworkBussesCount; ++n)
        {
            const bool active = n <= activeBusses;
            busses->SetItemParamMapping(n, BusChainSend, active ? 1.0 : 0.0, 0.0);
            busses->SetItemParamMapping(n, BusChainReceive, active ? 1.0 : 0.0, 0.0);
        }
    }

    // 4-5. Timing and latency compensation.
    anySynced = syncedAndSent = false;
    // Covers strips beyond the active count as well, which resets their synced flag to false.
    // syncedAndSent needs both conditions on the same strip: synced, and the second value of its
    // routing pair on.
    for (int i = 0; i < StripsCount; ++i)
    {
        synced[size_t(i)] = i < activeStrips && On(value(PosTimingFirst + i));
        anySynced = anySynced || synced[size_t(i)];
        syncedAndSent = syncedAndSent || (synced[size_t(i)] && On(value(PosStripRoutingFirst + 2 * i + 1)));
    }
    latencyComp = On(value(PosLatencyComp));

    // 6. Which side of each active bus compensates its latency.
    for (int n = 1; n <= activeBusses; ++n)
    {
        // Without synced strips, clock -1 or 1 compensates on both sides, 0 or 2 on the receive
        // side, and 3 or more on neither. Any synced strip turns the send side off for every
        // active bus.
        const int clock = Nearest(value(PosBusFirst + BusWidth * (n - 1) + BusSendClock));
        bool& sendSide = sendCompensation[size_t(n - 1)];
        bool& receiveSide = receiveCompensation[size_t(n - 1)];
        sendSide = !anySynced && (clock < 0 || clock == 1);
        receiveSide = clock < 3;
        busses->SetItemParamMapping(n, BusChainSendLatencyComp, 0.0, latencyComp && sendSide ? 1.0 : 0.0);
        busses->SetItemParamMapping(n, BusChainReceiveLatencyComp, 0.0, latencyComp && receiveSide ? 1.0 : 0.0);
    }

    // 7. Bus solo.
    bool busSolo = Nearest(value(PosSelfFirst + SelfSolo)) != 0;
    for (int n = 1; n <= activeBusses && !busSolo; ++n)
        busSolo = Nearest(value(PosBusFirst + BusWidth * (n - 1) + BusSolo)) != 0;
    // The self bus and the network busses form one solo group. Soloing network bus 2 therefore
    // mutes item 0 and the other active busses, while bus 2 keeps its own mute value.
    auto follow = [&](int item, int mute, int soloPosition)
    {
        const bool own = !busSolo || Nearest(value(soloPosition)) != 0;
        busses->SetItemParamMapping(item, mute, own ? 1.0 : 0.0, own ? 0.0 : 1.0);
    };
    follow(0, SelfChainMute, PosSelfFirst + SelfSolo);
    for (int n = 1; n <= activeBusses; ++n)
        follow(n, BusChainMute, PosBusFirst + BusWidth * (n - 1) + BusSolo);

    // 9-10. Multicore and aux.
    if (changed(PosMulticore))
    {
        const bool on = On(value(PosMulticore));
        // Marks the graph dirty on a real switch of the value and keeps a mark set earlier, since
        // UpdateMultiCore has not yet dealt with it.
        graphDirty = graphDirty || on != multiCore;
        multiCore = on;
    }
    if (changed(PosAux))
        outputs->SetActiveBranchCount(std::clamp(Nearest(value(PosAux)), 0, 1) + 1);

    // 11. Maps and the mixer's own plug-in.
    const auto& items = values.GetCustomPropertyValues();
    auto item = [&](int index) { return index >= 0 && index < items.GetCount() ? items.GetValue(index) : nullptr; };
    if (paramsMapIndex >= 0 && Changed(values, FilterObjectCustomProperties, paramsMapIndex))
        Hold(paramsMap, item(paramsMapIndex));
    if (midiMapIndex >= 0 && Changed(values, FilterObjectCustomProperties, midiMapIndex))
    {
        Hold(midiMap, item(midiMapIndex));
        const auto* table = midiMap ? static_cast<const Velmo::Audio::MIDI::CMIDIRoutingTable*>(
                                          midiMap->GetValue().GetInterface(Velmo::Audio::MIDI::CMIDIRoutingTable::ClassId))
                                    : nullptr;
        // On the audio thread a map that needs router storage not reserved yet waits for the
        // router's worker (RunBlock puts it in use); the one before stays until then.
        bool inUse = router->SetRoutingTable(table);
        // Before the first block the reservation can happen here, so a map that arrives during
        // setup need not wait for the worker. It counts as in use once the router no longer
        // reports waiting.
        if (!inUse && settingUp)
        {
            router->ReserveNow();
            inUse = !router->IsWaiting();
        }
        if (inUse)
        {
            // routedMap moves on together with the router's table. Until then it still refers to
            // the map behind the table in use, although midiMap already names the new one.
            Hold(routedMap, midiMap);
            graphDirty = true;
        }
    }
    if (selfIndex >= 0 && Changed(values, FilterObjectCustomProperties, selfIndex))
        Hold(selfValue, item(selfIndex));

    // 12. Master clock: the selected bus's receiver delivers its MIDI to the router.
    masterClock = std::clamp(Nearest(value(PosMasterClock)), -2, NetworkBussesCount - 1);
    // Each receiver is set, not just the selected one, so a bus that loses the selection gets a
    // null target. The values -1 and -2 match no bus.
    for (int n = 0; n < NetworkBussesCount; ++n)
    {
        const bool clock = n == masterClock;
        // The port decides where RunBlock sends the events: port 17 goes to the context's MIDI
        // input target, port 0 to its MIDI output.
        receives[size_t(n)]->SetMIDITarget(clock, clock ? router->GetPort(masterRecorder ? 17 : 0) : nullptr);
    }

    // Comes after the maps were taken over, because the macros look up their targets in paramsMap.
    ApplyControlMacros(values);
    firstParams = false;
}

const CParamsMappingTable* CNetMixer::MappingTable() const
{
    return paramsMap ? static_cast<const CParamsMappingTable*>(
                           paramsMap->GetValue().GetInterface(CParamsMappingTable::ClassId))
                     : nullptr;
}

// Writes each moved macro straight to its mapped plug-in parameters. It is also queued for
// ApplyPendingMacros if a slot was locked or a slot's property changed in the same set of values.
void CNetMixer::ApplyControlMacros(const IConstFilterProperties& values)
{
    const CParamsMappingTable* table = MappingTable();
    if (!table)
        return;
    const auto& v = values.GetParamValues();
    const int macros = std::min(table->GetRowsCount(), int(MacrosCount));
    // The chain's slots take their new values only when the chain takes these changes, after
    // this: a mapped plug-in arriving now is not in its slot yet. Looked at once a macro moved.
    int slotsChange = -1;
    for (int c = 0; c < macros; ++c)
    {
        // The dirty flag alone decides here, not firstParams, so the first pass does not overwrite
        // plug-in parameters with macros that have not moved.
        if (!Changed(values, FilterObjectParams, PosMacroFirst + c) || PosMacroFirst + c >= v.GetCount())
            continue;
        const double macro = v.GetValue(PosMacroFirst + c);
        if (!ApplyMacro(*table, c, macro))
        {
            // One bit per row. The 1 is widened before the shift because shifting an int would
            // overflow for high rows.
            pendingMacros |= uint64_t(1) << c;
            pendingMacroValues[size_t(c)] = macro;
        }
        // -1 means not looked at yet, so the scan runs at most once per call. Any dirty custom
        // property other than the two maps and the mixer's own plug-in is taken as a slot change.
        if (slotsChange < 0)
        {
            slotsChange = 0;
            const int count = values.GetDirtyFlags(FilterObjectCustomProperties).GetCount();
            for (int i = 0; i < count && slotsChange == 0; ++i)
                slotsChange = i != paramsMapIndex && i != midiMapIndex && i != selfIndex &&
                              Changed(values, FilterObjectCustomProperties, i);
        }
        if (slotsChange > 0)
        {
            // Queued even if ApplyMacro succeeded, since that write went to the plug-in the slot
            // held before the change.
            pendingMacros |= uint64_t(1) << c;
            pendingMacroValues[size_t(c)] = macro;
        }
    }
}

// Retries the queued macros and keeps just those whose slot is locked again. If the mapping table
// is gone, or has fewer rows now, the affected bits are dropped, as they have no target left.
void CNetMixer::ApplyPendingMacros()
{
    if (pendingMacros == 0)
        return;
    // A macro whose slot was swapping its plug-in stays pending for the next block.
    uint64_t left = 0;
    if (const CParamsMappingTable* table = MappingTable())
    {
        const int macros = std::min(table->GetRowsCount(), int(MacrosCount));
        for (int c = 0; c < macros; ++c)
            if ((pendingMacros & (uint64_t(1) << c)) && !ApplyMacro(*table, c, pendingMacroValues[size_t(c)]))
                left |= uint64_t(1) << c;
    }
    pendingMacros = left;
}

// Writes one macro to every target in its table row. It returns false solely for a busy lock; an
// unmapped entry or an empty slot counts as complete, because a retry would not help. A retry
// writes the whole row again, including targets already reached.
bool CNetMixer::ApplyMacro(const CParamsMappingTable& table, int row, double macro)
{
    bool complete = true;
    for (const auto& mapping : table.GetRow(row).entries)
    {
        const int property = mapping.pluginPropIndex;
        if (property < 0 || mapping.paramIndex < 0 || property >= int(slotOfProperty.size()))
            continue;
        // The entry is a flat number, chain * SlotsPerChain + slot, split again below by division
        // and remainder. A negative one means the property belongs to no slot.
        const int entry = slotOfProperty[size_t(property)];
        if (entry < 0)
            continue;
        Filters::CPluginsChainFilter* chain = pluginsChains[size_t(entry / SlotsPerChain)];
        if (!chain)
            continue;
        // The main thread swaps a slot's plug-in under the value's processing lock: take it as
        // the chain does, and leave the entry for the next block when a swap is under way.
        Velmo::Audio::DSP::CHostedPluginSlot& slot = chain->GetSlot(entry % SlotsPerChain);
        Velmo::Audio::DSP::IHostedPluginLock* lock = slot.GetLock();
        if (lock && !lock->TryLockProcessing())
        {
            complete = false;
            continue;
        }
        // The processor is fetched after the refresh and used only until the unlock, because a
        // swap may replace the plug-in once the lock is free.
        if (lock)
            slot.Refresh();
        Velmo::Audio::Plugin::IAudioProcessor* processor = slot.GetProcessor();
        auto* param = processor && mapping.paramIndex < processor->GetParams().GetCount()
                          ? processor->GetParams().GetAt(mapping.paramIndex)
                          : nullptr;
        if (param && !param->IsCapturing())
        {
            // Macros run from 0 to 100. With min 0.2 and max 0.8, macro 50 gives position 0.5,
            // which is value 5 for an unmapped range of 0 to 10. A min above max reverses the
            // direction.
            const double position = macro * 0.01 * (mapping.max - mapping.min) + mapping.min;
            const auto& info = param->GetInfo();
            double target = position;
            if (const auto* mapper = info.GetPositionMapper())
                target = mapper->PositionToValue(position);
            else
                target = info.GetMin() + position * (info.GetMax() - info.GetMin());
            processor->SetParamValue(mapping.paramIndex, target);
        }
        // Each path after a successful TryLockProcessing must get here, so no continue or return
        // may be added in between.
        if (lock)
            lock->UnlockProcessing();
    }
    return complete;
}

// The writing half of a sequence lock read by ReadTakeName. The sequence is odd while characters
// are being stored and even once they are complete. Two overlapping writers could make it even in
// mid-write, so calls must not overlap.
void CNetMixer::PrepareTakeName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[TakeNameSize] = {};
    // The stamp is 19 characters long, so TakeNameSize must be at least 20 to hold it with its
    // terminator.
    if (localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    takeNameSequence.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < TakeNameSize; ++i)
        takeName[size_t(i)].store(text[i], std::memory_order_relaxed);
    takeNameSequence.fetch_add(1, std::memory_order_release);
    takeNameSecond.store(int64_t(now), std::memory_order_relaxed);
    // Cleared last: requests made before this point are served by the name just published, and the
    // next one after it signals the task again.
    takeNameRequested.store(false, std::memory_order_release);
}

// Copies the name without blocking. After four attempts disturbed by the writer it gives up and
// returns false, which keeps the time bounded; the contents of text are then not to be used.
bool CNetMixer::ReadTakeName(char (&text)[TakeNameSize]) const
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const uint32_t before = takeNameSequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        for (int i = 0; i < TakeNameSize; ++i)
            text[i] = takeName[size_t(i)].load(std::memory_order_relaxed);
        // Keeps the character loads ahead of the second look at the sequence. An equal value then
        // shows that no write overlapped the copy.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (takeNameSequence.load(std::memory_order_relaxed) == before)
        {
            text[TakeNameSize - 1] = 0;
            return true;
        }
    }
    return false;
}

// Only the call that turns the flag from false to true signals, so repeated requests before the
// name is ready cost one atomic exchange each.
void CNetMixer::RequestTakeName()
{
    if (!takeNameRequested.exchange(true, std::memory_order_acq_rel))
        takeNameTask->Signal();
}

// The recorders' idleness follows the host's record state: they are told before the block
// reaches them.
void CNetMixer::AnnounceRecordState(int recordState)
{
    announcedRecordState = recordState;
    for (Filters::CFileRecorder* recorder : recorders)
        if (recorder)
            recorder->TransportRecordingChanged();
}

// Gives the recorders of one take the same folder stamp. Chains 0 to 7 are the strips, 8 is the
// self bus, 9 upwards the network busses, 16 and 17 the outputs. If no name can be read, the last
// one in timeStamp is reused.
void CNetMixer::StartTakes(const ITransportInfo& transport)
{
    char stamp[TakeNameSize] = {};
    if (ReadTakeName(stamp))
        timeStamp.assign(stamp);
    else
        std::snprintf(stamp, sizeof stamp, "%s", timeStamp.c_str());
    auto take = [&](int chain)
    {
        if (Filters::CFileRecorder* recorder = recorders[size_t(chain)])
            recorder->SetSubFolder(stamp);
    };
    for (int i = 0; i < activeStrips; ++i)
        take(i);
    take(8);
    for (int n = 1; n <= activeBusses; ++n)
        take(8 + n);
    take(16);
    take(17);
    // masterClock counts from 0 and activeBusses is a count, hence the + 1. When stopped, or
    // without an active clock bus, the previous offset stays.
    if (transport.IsPlaying() && masterClock >= 0 && masterClock + 1 <= activeBusses)
    {
        // The sign is turned: a reported 480 becomes -480. A report of -480 becomes +480, but is
        // dropped to 0 when the transport stands at or before sample 0.
        double offset = -Bounded(receives[size_t(masterClock)]->GetClockOffset());
        if (offset > 0.0 && transport.GetPositionInSamples() <= 0)
            offset = 0.0;
        masterClockOffset = offset;
    }
}

// Collects the latencies reported by the active busses and, if they differ from the last snapshot,
// recalculates the delays and recording offsets. The watched value takes no part in the
// comparison, but is stored in either case.
void CNetMixer::RecomputeLatencies(uint64_t changes, uint64_t watched)
{
    SLatencyInputs now;
    now.changes = changes;
    now.watched = watched;
    now.clockOffset = masterClockOffset;
    for (int n = 0; n < activeBusses; ++n)
    {
        now.sends[size_t(n)] = sends[size_t(n)]->GetCurrentLatency();
        now.receives[size_t(n)] = receives[size_t(n)]->GetReceiveLatency();
        if (receives[size_t(n)]->IsRemoteSynced())
            now.remoteSynced |= 1u << n;
    }
    // Only the active busses' entries can differ: the bus count changes with a parameter,
    // which makes the inputs invalid.
    auto same = [&](const auto& a, const auto& b) { return std::equal(a.begin(), a.begin() + activeBusses, b.begin()); };
    if (latencyInputsValid && now.changes == latencyInputs.changes && now.clockOffset == latencyInputs.clockOffset &&
        now.remoteSynced == latencyInputs.remoteSynced && same(now.sends, latencyInputs.sends) &&
        same(now.receives, latencyInputs.receives))
    {
        latencyInputs.watched = watched;
        return;
    }
    latencyInputs = now;
    latencyInputsValid = true;

    const double p = strips->GetLatency();
    const double q = busses->GetLatency();
    double s[NetworkBussesCount] = {};
    double r[NetworkBussesCount] = {};
    double e = 0.0;
    // Negative reports count as 0. The largest send latency ends up in e, the common mark to which
    // the busses are aligned.
    for (int n = 0; n < activeBusses; ++n)
    {
        s[n] = std::max(Bounded(now.sends[size_t(n)]), 0.0);
        r[n] = std::max(Bounded(now.receives[size_t(n)]), 0.0);
        e = std::max(e, s[n]);
    }
    const int offset = Nearest(masterClockOffset);
    for (int i = 0; i < activeStrips; ++i)
        if (Filters::CFileRecorder* recorder = recorders[size_t(i)])
        {
            const IFilter* branch = strips->GetFilter(i);
            // When some strips are synced, the others are recorded e samples later than their own
            // latency.
            const double latency = (branch ? branch->GetLatency() : 0) + (anySynced && !synced[size_t(i)] ? e : 0.0);
            recorder->SetRecordingOffset(int(latency) + offset);
        }
    // With strip latency 64, e = 300, a synced strip and a clock offset of -480, k is 364 and the
    // self bus recorder gets 364 - 480 = -116.
    const double k = p + (anySynced ? e : 0.0);
    latencyFilters[0]->SetDelay(Nearest(e));
    if (recorders[8])
        recorders[8]->SetRecordingOffset(Nearest(k + masterClockOffset));
    for (int n = 0; n < activeBusses; ++n)
    {
        // Fills each bus up to the slowest send: with send latencies of 100 and 300, the delays
        // are 200 and 0.
        latencyFilters[size_t(n + 1)]->SetDelay(Nearest(e - s[n]));
        sends[size_t(n)]->SetExtraDelay(k);
        sends[size_t(n)]->SetSynced(syncedAndSent);
        // Adds the latency of each side that compensates. With s = 300 and r = 500, both sides
        // give 800 and the receive side alone 500; a remotely synced bus adds nothing.
        const double g = receives[size_t(n)]->IsRemoteSynced()
                             ? 0.0
                             : (sendCompensation[size_t(n)] ? s[n] : 0.0) + (receiveCompensation[size_t(n)] ? r[n] : 0.0);
        if (recorders[size_t(9 + n)])
            recorders[size_t(9 + n)]->SetRecordingOffset(Nearest(k + g + masterClockOffset));
    }
    for (int chain : {16, 17})
        if (Filters::CFileRecorder* recorder = recorders[size_t(chain)])
        {
            const IFilter* branch = outputs->GetFilter(chain - 16);
            recorder->SetRecordingOffset((branch ? branch->GetLatency() : 0) + Nearest(k + masterClockOffset) + int(q));
        }
}

// Decides for each group whether its branches may run in parallel, judging by the MIDI routes
// between their slots. It does nothing until graphDirty is set, so changes to the routing or the
// multicore switch must set it.
void CNetMixer::UpdateMultiCore()
{
    if (!graphDirty)
        return;
    struct SGroup
    {
        CMultiCoreFilterParallelizer* parallelizer;
        int firstSlot;
        int branches;
        int slotsPerBranch;
    };
    const SGroup groups[] = {{strips, 0, 8, SlotsPerChain}, {busses, 32, 8, SlotsPerChain}, {outputs, 64, 2, 0}};
    graphDirty = false;
    const auto* table = router->GetRoutingTable();
    bool anyParallel = false;
    for (const SGroup& group : groups)
    {
        // Set before the check, so switching multicore off leaves all three groups serial.
        group.parallelizer->multiCore = false;
        if (!multiCore)
            continue;
        group.parallelizer->ClearBranchDependencies();
        uint32_t in[8] = {}, out[8] = {};
        auto branchOf = [&](int slot) -> int
        {
            // The outputs use fixed slot ranges: 64 to 67 for branch 0 and 69 to 72 for branch 1.
            // Slot 68 belongs to neither.
            if (group.slotsPerBranch == 0)
                return slot >= 64 && slot < 68 ? 0 : (slot >= 69 && slot < 73 ? 1 : -1);
            const int b = (slot - group.firstSlot) / group.slotsPerBranch;
            // The lower bound needs its own test because integer division truncates toward zero:
            // slot 31 in the group starting at 32 could otherwise pass as branch 0.
            return slot >= group.firstSlot && b < group.branches ? b : -1;
        };
        for (int k = 0; table && k < table->GetConnectionsCount(); ++k)
        {
            const auto& c = table->GetConnection(k);
            // in collects the ports a branch's slots read from, out the ports they write to, one
            // bit per port. Connections of other type pairs create no ordering.
            if (c.sourceType == 0 && c.destinationType == 1 && c.sourceIndex < ChainsCount)
            {
                if (const int b = branchOf(c.destinationIndex); b >= 0)
                    in[b] |= 1u << c.sourceIndex;
            }
            else if (c.sourceType == 1 && c.destinationType == 0 && c.destinationIndex < ChainsCount)
                if (const int b = branchOf(c.sourceIndex); b >= 0)
                    out[b] |= 1u << c.destinationIndex;
        }
        int ordered = 0;
        bool hasOrdering[8] = {};
        for (int i = 0; i < group.branches; ++i)
            for (int j = i + 1; j < group.branches; ++j)
                if (((out[i] & in[j]) | (out[j] & in[i])) & ~1u)
                {
                    // Two branches are tied when one writes a port the other reads, whichever
                    // comes first. If branch 1 writes port 3 and branch 4 reads it, both masks
                    // hold 8 and the pair (1, 4) is added. Port 0 is masked out and ties nothing.
                    group.parallelizer->AddBranchDependency(i, j);
                    if (!hasOrdering[i])
                        ++ordered;
                    hasOrdering[i] = true;
                }
        // ordered counts branches tied to a later one, not pairs, so it reaches 7 at most. Strips
        // and busses need at least two branches without such a tie, whereas a single tie keeps the
        // outputs serial.
        const bool parallel = group.slotsPerBranch == 0 ? ordered == 0 : 8 - ordered > 1;
        group.parallelizer->multiCore = parallel;
        anyParallel = anyParallel || parallel;
    }
    // Locking is on when at least one group runs in parallel; with every group serial it is
    // switched off.
    router->EnableLocks(anyParallel);
}

// Inlined into Process and ProcessSilence, its two callers: a block makes one call less.
[[gnu::always_inline]] inline void CNetMixer::RunBlock(const CFilterProcessContext& context, bool silent,
                                                       bool& produced)
{
    // From here on parameter changes may arrive in the middle of a block, where router storage
    // must not be reserved directly.
    settingUp = false;
    if (context.variations)
    {
        // Both sets are applied before any audio is processed, the end values last, so where they
        // differ the end state holds for the block.
        if (const IConstFilterProperties* start = context.variations->GetStartProperties())
            ApplyParamChanges(*start);
        if (const IConstFilterProperties* end = context.variations->GetEndProperties())
            ApplyParamChanges(*end);
    }
    if (router->Update())
    {
        Hold(routedMap, midiMap);
        graphDirty = true;
    }
    // UpdateMultiCore follows everything above that can set graphDirty, so a change takes effect
    // in this block. The ports are cleared before the chain runs and flushed after it.
    UpdateTransport(context.transport);
    UpdateLatencies();
    UpdateMultiCore();
    router->ClearPorts();
    if (silent)
        produced = CFilterChain::ProcessSilence(context);
    else
        CFilterChain::Process(context);
    // A second chance after the chain has run, for macros whose slot was locked or still held its
    // old plug-in.
    ApplyPendingMacros();
    if (context.midiOutput)
        router->FlushPort(context.midiOutput, 0);
    if (context.midiInputTarget)
        router->FlushPort(context.midiInputTarget, 17);
}

void CNetMixer::Process(const CFilterProcessContext& context)
{
    bool produced = true;
    RunBlock(context, false, produced);
}

bool CNetMixer::ProcessSilence(const CFilterProcessContext& context)
{
    bool produced = false;
    RunBlock(context, true, produced);
    return produced;
}

void CNetMixer::UpdateOutputParams()
{
    CFilterChain::UpdateOutputParams();
    // A missing output position or an unset sample rate ends the update here, which also keeps the
    // division below from dividing by zero.
    if (firstLatencyOutput < 0 || sampleRate == 0.0)
        return;
    for (int n = 0; n < activeBusses; ++n)
    {
        const double latency = Bounded(receives[size_t(n)]->GetReceiveLatency());
        // 480 samples at 48000 Hz are 0.01 s, shown as 10 ms. The display stops at 1000 ms, and
        // negative reports show as 0.
        const double ms = std::clamp(latency / sampleRate, 0.0, 1.0) * 1000.0;
        outputParamValues.SetValue(firstLatencyOutput + n, ms);
    }
    // Counts are published for inactive busses too, each capped at 1000000.
    if (firstSendOverrunsOutput >= 0)
        for (int n = 0; n < NetworkBussesCount; ++n)
            outputParamValues.SetValue(firstSendOverrunsOutput + n,
                                       double(std::min<int64_t>(sends[size_t(n)]->GetStaleFrameCount(), 1000000)));
}

} // namespace PluginsFilters
