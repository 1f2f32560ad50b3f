/*
 * Runs a row of hosted plug-ins as one filter. UpdateInputs puts changed property values into the
 * slots, InitCore sizes the streams, and ProcessBlock sends the audio through one slot after
 * another, the first to run reading the block's inputs and the later ones the chain's outputs.
 * Where a slot's value has a lock, its plug-in is called only after a try-lock, and a busy slot is
 * passed over instead of waited for. The latency sum, its stale flag and the process-wide
 * announcement count are shared by the block, GetLatency and the idle checks.
 */
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/HostedPluginLock.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
using DataModel::Objects::CMTSharedMetadata;
using DataModel::Objects::CParamInfo;

// The module loaders that the hosting back ends registered, by name.
struct SModuleLoaders
{
    // Guards `entries`; registering, unregistering and building slot properties all hold it while
    // they touch the list.
    std::mutex lock;
    std::vector<std::pair<std::string, std::unique_ptr<Runtime::IClonableNamedObjectsFactory>>> entries;
};

SModuleLoaders& ModuleLoaders()
{
    // Built on the first call, so a back end may register from a static initializer in any order.
    static SModuleLoaders loaders;
    return loaders;
}

// A single slot keeps the bare name; otherwise numbers start at 1, so index 1 of 3 gives "Slot 2".
std::string SlotName(const char* base, int index, int count)
{
    if (count == 1)
        return base;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", base, index + 1);
    return text;
}

// Runs `use` on the slot with its value's processing lock held and its interfaces looked up
// again: the value may have swapped its plug-in since the slot last looked, freeing the one
// the slot remembers. A slot whose value is swapping right now is left out (false).
template <class F>
bool WithCurrentPlugin(const CHostedPluginSlot& slot, F&& use)
{
    // Const getters such as GetTailSize come through here too, yet Refresh changes what the slot
    // remembers.
    auto& writable = const_cast<CHostedPluginSlot&>(slot);
    IHostedPluginLock* lock = slot.GetLock();
    if (lock && !lock->TryLockProcessing())
        return false;
    // Only with the lock held is the value's plug-in sure to stay put while it is looked up. The
    // unlock below uses the pointer fetched before this call, so it releases the same lock that
    // was taken.
    if (lock)
        writable.Refresh();
    use(writable);
    if (lock)
        lock->UnlockProcessing();
    return true;
}
} // namespace

void CPluginsChainFilter::RegisterModuleLoader(const char* name, const Runtime::IClonableNamedObjectsFactory& factory)
{
    if (name == nullptr)
        return;
    SModuleLoaders& loaders = ModuleLoaders();
    std::lock_guard<std::mutex> guard(loaders.lock);
    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> copy(factory.Clone());
    for (auto& entry : loaders.entries)
        if (entry.first == name)
        {
            // Replacing in place keeps the loader's position, so later chains are offered the
            // loaders in the same order.
            entry.second = std::move(copy);
            return;
        }
    loaders.entries.emplace_back(name, std::move(copy));
}

void CPluginsChainFilter::UnregisterModuleLoader(const char* name)
{
    SModuleLoaders& loaders = ModuleLoaders();
    std::lock_guard<std::mutex> guard(loaders.lock);
    // A null name matches nothing; it is tested first because a std::string must not be compared
    // with a null pointer.
    std::erase_if(loaders.entries, [&](const auto& entry) { return name && entry.first == name; });
}

// A negative slot count is taken as 0, which gives a chain that only passes its input on.
CPluginsChainFilter::CPluginsChainFilter(const IProcessInfo& info, const Setup& setup)
    : processInfo(info), mapper(setup.mapper ? *setup.mapper : CAutoAudioIOMapper()),
      slots(size_t(std::max(setup.slotsCount, 0))), hasBypassParams(setup.bypassParams)
{
    outsideIdleChanges = true;
    SetOutsideIdleCounter(LatencyChanges::CountAddress());
    BuildSlotProperties(setup);
}

// The copy gets the same number of slots, but new and empty ones: plug-ins are not taken over and
// arrive through UpdateInputs. Streams, delays and the cached latency start from their defaults,
// and SetMIDIRouter makes nodes and a merged input of the copy's own.
CPluginsChainFilter::CPluginsChainFilter(const CPluginsChainFilter& source)
    : CBaseCoreDSPFilter(source), processInfo(source.processInfo), mapper(source.mapper),
      slots(source.slots.size()), hasBypassParams(source.hasBypassParams),
      bypassParamsCount(source.bypassParamsCount)
{
    SetOutsideIdleCounter(LatencyChanges::CountAddress());
    SetMIDIRouter(source.midiRouter, source.midiBaseIndex);
}

CPluginsChainFilter::~CPluginsChainFilter()
{
    // Done in the body, so the slots let go of their plug-ins while all members of the chain still
    // exist.
    for (CHostedPluginSlot& slot : slots)
        slot.Clear();
}

// Builds the properties that carry the plug-ins and the bypass parameters. One metadata set is
// filled first and then given to every slot property, so all slots offer the same factories.
void CPluginsChainFilter::BuildSlotProperties(const Setup& setup)
{
    const int count = int(slots.size());
    CMTSharedMetadata metadata;
    if (setup.locked)
        CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    if (setup.readOnly)
        metadata.AddReadOnlyAttribute();
    if (setup.referenceType)
        metadata.AddIsReferenceAttribute();
    metadata.AddFactory(CAutoAudioIOMappingFactory(mapper));
    {
        // The inner block keeps the registry locked just for this loop, so no loader can be
        // replaced or removed while it is being added.
        SModuleLoaders& loaders = ModuleLoaders();
        std::lock_guard<std::mutex> guard(loaders.lock);
        for (const auto& entry : loaders.entries)
            metadata.AddFactory(*entry.second);
    }
    if (setup.extraFactories)
        metadata.AddFactory(*setup.extraFactories);

    inputCustomPropertyInfos.Resize(count);
    for (int i = 0; i < count; ++i)
    {
        // The template comes first, because the name and metadata set after it must be the slot's
        // own.
        DataModel::Objects::CCustomPropertyInfo& property = inputCustomPropertyInfos[i];
        if (setup.propertyTemplate)
            property.CopyFrom(setup.propertyTemplate);
        property.SetName(SlotName("Slot", i, count).c_str());
        property.SetMetadata(&metadata);
    }

    bypassParamsCount = setup.bypassParams ? count : 0;
    CMTSharedMetadata bypassMetadata;
    if (setup.locked)
        CMTSharedMetadata::AddLockedAttributeWithDefault(bypassMetadata, false);
    // Built in place: an assigned descriptor would clone its metadata a second time.
    inputParamInfos.Clear();
    // With room for all of them reserved, adding a descriptor does not move those already built.
    inputParamInfos.items.reserve(size_t(bypassParamsCount));
    for (int i = 0; i < bypassParamsCount; ++i)
        inputParamInfos.items.emplace_back(TwoStateParam, 0, 1, 0, SlotName("Bypass", i, count).c_str(), "", "",
                                           new DataModel::Objects::CEnumToText("Active;Bypassed", 0, false), nullptr,
                                           setup.locked ? &bypassMetadata : nullptr);
}

void CPluginsChainFilter::SetMIDIRouter(MIDI::CMIDIRouter* router, int baseIndex)
{
    midiRouter = router;
    midiBaseIndex = baseIndex;
    // Old nodes belong to the former router and go first; with a null router or no slots none are
    // made, and GetMIDINode then answers null for every index.
    midiNodes.clear();
    if (!router || slots.empty())
        return;
    // The slots are routed one after another: they share one merged input, kept by the router.
    MIDI::CBufferMIDITarget* midiInput = router->CreateInput(baseIndex, int(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i)
        midiNodes.push_back(std::make_unique<MIDI::CMIDIRouterNode>(*router, midiInput));
}

MIDI::CMIDIRouterNode* CPluginsChainFilter::GetMIDINode(int slot) const
{
    return slot >= 0 && size_t(slot) < midiNodes.size() ? midiNodes[size_t(slot)].get() : nullptr;
}

const IConstFilterProductInfo& CPluginsChainFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Rizivad Ivevevi");
    return info;
}

void CPluginsChainFilter::Uninit()
{
    // The sum is asked again after the next start, since a plug-in may come back with another
    // latency.
    latencyStale = true;
    for (CHostedPluginSlot& slot : slots)
        WithCurrentPlugin(slot,
                          [](CHostedPluginSlot& current)
                          {
                              if (Plugin::IAudioProcessor* processor = current.GetProcessor())
                                  processor->StopProcessing();
                          });
    scratchStreams.Resize(0);
    extraStreams.Resize(0);
}

// Lets the mapper fit the chain's channel counts to what the loaded plug-in supports and hands the
// result to the slot as limits. It must run again after each plug-in change and each Init, as both
// sides of that fit may differ.
void CPluginsChainFilter::ConfigureSlot(int index)
{
    CHostedPluginSlot& slot = slots[size_t(index)];
    WithCurrentPlugin(slot,
                      [&](CHostedPluginSlot& current)
                      {
                          if (Plugin::IAudioProcessor* processor = current.GetProcessor())
                          {
                              CAudioInitRecord request;
                              request.inputsCount = inputsCount;
                              request.outputsCount = outputsCount;
                              const CAudioInitRecord resolved =
                                  mapper.AdjustInitConfig(processor->GetProcessInfo(), request);
                              current.SetChannelLimits(resolved.inputsCount, resolved.outputsCount);
                          }
                      });
    // Depends only on the chain's own counts, so it is set even for an empty slot; 2 inputs and 6
    // outputs give 2.
    slot.SetMonoSpreadCount(std::min(inputsCount, outputsCount));
}

void CPluginsChainFilter::UpdateInputs(const IConstFilterProperties& properties)
{
    if (sampleRate == 0.0)
        return;
    NoteIdleStateChanged();
    const auto& params = properties.GetParamValues();
    const auto& paramFlags = properties.GetDirtyFlags(FilterObjectParams);
    const auto& values = properties.GetCustomPropertyValues();
    const auto& valueFlags = properties.GetDirtyFlags(FilterObjectCustomProperties);
    const int count = int(slots.size());
    // The smallest of the three counts keeps every index below valid: 4 slots with 2 values visit
    // slots 0 and 1 only.
    const int changedValues = std::min({count, values.GetCount(), valueFlags.GetCount()});
    for (int i = 0; i < changedValues; ++i)
    {
        const Core::IDirty* flag = valueFlags.GetAt(i);
        CustomPropertyItem* item = values.GetValue(i);
        if (!flag || !flag->IsDirty())
            continue;
        CHostedPluginSlot& slot = slots[size_t(i)];
        // A null value under a dirty flag means the slot was emptied.
        if (item)
            slot.SetPlugin(item);
        else
            slot.Clear();
        // Must follow SetPlugin, because the limits are worked out from the plug-in now in the
        // slot.
        ConfigureSlot(i);
        latencyStale = true;
        // A newly loaded plug-in has to be told the current bypass state even when that parameter
        // itself did not change, so its dirty flag is not looked at here. If the flag is set as
        // well, the loop below sends the same state once more.
        if (i < bypassParamsCount && i < params.GetCount())
            WithCurrentPlugin(slot,
                              [&](CHostedPluginSlot& current)
                              {
                                  if (Plugin::IAudioProcessor* processor = current.GetProcessor())
                                      processor->SetBypass(params.GetValue(i) > 0.5);
                              });
    }
    const int bypasses = std::min({bypassParamsCount, params.GetCount(), paramFlags.GetCount()});
    for (int i = 0; i < bypasses; ++i)
    {
        const Core::IDirty* flag = paramFlags.GetAt(i);
        if (flag && flag->IsDirty())
        {
            WithCurrentPlugin(slots[size_t(i)],
                              [&](CHostedPluginSlot& current)
                              {
                                  if (Plugin::IAudioProcessor* processor = current.GetProcessor())
                                      processor->SetBypass(params.GetValue(i) > 0.5);
                              });
            latencyStale = true;
        }
    }
    // A slot loaded, emptied or bypassed may bring another latency.
    if (latencyStale)
        LatencyChanges::Announce();
}

// Adds up the tails, since the slots run in series: 100 and 200 samples give 300. One negative
// tail makes the whole answer -1, and a slot busy being swapped adds 0.
int CPluginsChainFilter::GetTailSize() const
{
    int sum = 0;
    for (const CHostedPluginSlot& slot : slots)
    {
        if (!slot.HasPlugin())
            continue;
        int tail = 0;
        WithCurrentPlugin(slot, [&](CHostedPluginSlot& current) { tail = current.GetTailSize(); });
        if (tail < 0)
            return -1;
        sum += tail;
    }
    return sum;
}

int CPluginsChainFilter::GetLatency() const
{
    // Read before the slots are asked, so a change announced during the loop leaves the stored
    // count behind and the next call asks again.
    const uint64_t changes = LatencyChanges::Count();
    if (!latencyStale && changes == latencyChanges)
        return latencySum;
    latencyChanges = changes;
    int sum = 0;
    bool complete = true;
    // The slots cache their latency; recomputing it is part of asking. A slot whose value is
    // being swapped keeps the latency it had, and the sum is asked again next time.
    for (const CHostedPluginSlot& slot : slots)
    {
        auto& writable = const_cast<CHostedPluginSlot&>(slot);
        IHostedPluginLock* lock = slot.GetLock();
        if (!lock || lock->TryLockProcessing())
        {
            if (lock)
                writable.Refresh();
            writable.UpdateLatency();
            if (lock)
                lock->UnlockProcessing();
        }
        else
            complete = false;
        // Reads the slot's cached figure, which is why a busy slot can still add its former
        // latency without the lock.
        if (slot.HasPlugin())
            sum += slot.GetLatency();
    }
    latencySum = sum;
    latencyStale = !complete;
    return sum;
}

// Starts the plug-ins, fits their channels and sizes every stream for the largest block. It leaves
// alignedLatency at -1, which equals no real latency, so the first block with latency sets the
// delay lines afresh.
void CPluginsChainFilter::InitCore()
{
    for (CHostedPluginSlot& slot : slots)
        WithCurrentPlugin(slot,
                          [](CHostedPluginSlot& current)
                          {
                              if (Plugin::IAudioProcessor* processor = current.GetProcessor())
                                  processor->StartProcessing();
                          });
    for (int i = 0; i < int(slots.size()); ++i)
        ConfigureSlot(i);
    latencyStale = true;
    // A negative maximum gives 256 samples, and 0 is raised to 1.
    const int block = maxBlockSize < 0 ? 256 : std::max(maxBlockSize, 1);
    const int width = std::max(inputsCount, outputsCount);
    channelDelays.Init(512, outputsCount);
    carried.assign(size_t(std::max(outputsCount, 0)), 0);
    alignedLatency = -1;
    scratchStreams.Resize(width);
    for (int i = 0; i < width; ++i)
        scratchStreams[i].SetSize(block);
    // Room for input channels that have no output to travel in: with 4 inputs and 2 outputs the
    // width is 4 and there are 2 extra streams.
    extraStreams.Resize(std::max(inputsCount - outputsCount, 0));
    for (int i = 0; i < extraStreams.GetCount(); ++i)
        extraStreams[i].SetSize(block);
    chainOutputs.Reserve(width);
    chainOutputs.SetCount(width);
    // The extra streams sit behind the outputs, at positions 2 and 3 in that example, and stay
    // there; ProcessBlock fills only the positions before them.
    for (int i = 0; i < extraStreams.GetCount(); ++i)
        chainOutputs.Set(outputsCount + i, &extraStreams[i]);
}

// An announcement count of 5 gives 10. While the latency is stale, busyAnswers going from 2 to 3
// gives 7 and the next call 9, so no two such answers are equal and none can match an even one.
uint64_t CPluginsChainFilter::GetOutsideIdleGeneration() const
{
    // Odd values while a slot was busy, each one new; even ones follow the announcements.
    if (latencyStale)
        return (++busyAnswers << 1) | 1u;
    return LatencyChanges::Count() << 1;
}

bool CPluginsChainFilter::IsIdleFor(const CFilterProcessContext&) const
{
    // GetLatency looks every slot's plug-in up again, as the block would first.
    if (alignedLatency > 0 || GetLatency() != 0)
        return false;
    // Even a plug-in with no latency keeps the chain from being idle, as it may change the sound.
    for (const CHostedPluginSlot& slot : slots)
        if (slot.HasPlugin())
            return false;
    return true;
}

void CPluginsChainFilter::ProcessBlock(const CFilterProcessContext& context)
{
    ApplyStartInputs(*this, context);
    const int n = context.samplesCount;
    for (int i = 0; i < scratchStreams.GetCount(); ++i)
        scratchStreams[i].SetSize(n);
    for (int i = 0; i < extraStreams.GetCount(); ++i)
        extraStreams[i].SetSize(n);
    const int blockOutputs = context.outputs ? std::min(context.outputs->GetCount(), outputsCount) : 0;
    // The block's streams may differ each time, so they are bound again here, with null where the
    // block has fewer than the chain.
    for (int i = 0; i < outputsCount; ++i)
        chainOutputs.Set(i, i < blockOutputs ? context.outputs->GetAt(i) : nullptr);

    // The slots work on a copy of the context that leads to the chain's streams and hides the
    // block's MIDI output and variations from them.
    CFilterProcessContext copy = context;
    copy.outputs = &chainOutputs;
    copy.midiOutput = nullptr;
    copy.variations = nullptr;
    bool ran = false;
    std::fill(carried.begin(), carried.end(), 0);
    // The slots' latencies are read under the lock each slot's block takes anyway: before its
    // block (what this block aligns to) and after it (what the chain reports from then on).
    int blockLatency = 0;
    // The two sums differ when a plug-in changes its latency while it runs: with 64 before its
    // block and 128 after, this block is aligned to 64 and the chain reports 128 from then on.
    int reportedLatency = 0;
    bool complete = true;
    const uint64_t changes = LatencyChanges::Count();
    // Without a stream for every output the slots do not run at all; the input is then passed on,
    // still delayed by the full latency.
    const bool running = context.outputs && blockOutputs == outputsCount;
    if (!running)
        blockLatency = reportedLatency = GetLatency();
    else
        for (size_t i = 0; i < slots.size(); ++i)
        {
            CHostedPluginSlot& slot = slots[i];
            if (!slot.HasPlugin())
                continue;
            // A value swapping its plug-in right now leaves it out of this block.
            IHostedPluginLock* lock = slot.GetLock();
            if (lock && !lock->TryLockProcessing())
            {
                // A busy slot counts in both sums but adds nothing to `carried`, so the delay
                // lines make up its share and the timing holds. With slots of 100 and 50 and the
                // second one busy, the channels get 50 more samples of delay.
                blockLatency += slot.GetLatency();
                reportedLatency += slot.GetLatency();
                complete = false;
                continue;
            }
            if (lock)
                slot.Refresh();
            slot.UpdateLatency();
            blockLatency += slot.GetLatency();
            if (slot.GetProcessor())
            {
                // Each slot is routed from the block's own MIDI input, not from what the slot
                // before it was given.
                if (MIDI::CMIDIRouterNode* node = GetMIDINode(int(i)))
                    midiRouter->Route(*node, midiBaseIndex + int(i), context.midiInput, copy);
                slot.Process(copy, &scratchStreams);
                // From the first slot that runs, the audio is in the chain's outputs, so the next
                // one works in place there.
                copy.inputs = &chainOutputs;
                ran = true;
                // Taken before the second UpdateLatency, so that it matches the latency this block
                // was processed with.
                for (size_t c = 0; c < carried.size(); ++c)
                    carried[c] += slot.GetChannelLatency(int(c));
                slot.UpdateLatency();
            }
            reportedLatency += slot.GetLatency();
            if (lock)
                lock->UnlockProcessing();
        }
    if (running)
    {
        if (reportedLatency != latencySum)
            LatencyChanges::Announce();
        latencySum = reportedLatency;
        // This is the count from before the slots ran, so an announcement made since then makes
        // the next GetLatency ask the slots again.
        latencyChanges = changes;
        latencyStale = !complete;
    }
    if (!ran)
    {
        // No slot touched the outputs, so the input is copied through and outputs without an input
        // are silenced.
        if (context.inputs && context.outputs)
            CopyStreamsSilenceRest(*context.inputs, *context.outputs, n);
        else if (context.outputs)
            SilenceStreams(*context.outputs, n);
    }

    // Every channel leaves with the whole chain's latency.
    if (context.outputs && (blockLatency > 0 || alignedLatency > 0))
    {
        // A latency falling from 64 to 0 still gets here once, as alignedLatency is above 0; the
        // delay is then cleared and later blocks skip the delay lines.
        if (blockLatency != alignedLatency)
        {
            channelDelays.SetDelay(blockLatency);
            alignedLatency = blockLatency;
        }
        // Each channel is delayed by what the plug-ins did not already put on it: at a block
        // latency of 150, one carrying 150 gets 0 and one carrying none gets 150. This is redone
        // every block because `carried` is.
        for (int c = 0; c < channelDelays.GetChannelsCount() && c < int(carried.size()); ++c)
            channelDelays.SetDelay(c, std::max(blockLatency - carried[size_t(c)], 0));
        CFilterProcessContext delayed = context;
        // The delay lines read the finished outputs and write them back in place.
        delayed.inputs = context.outputs;
        channelDelays.Process(delayed);
    }
    ApplyEndInputs(*this, context);
}

bool CPluginsChainFilter::ProducesOutputWithoutInput() const
{
    bool produces = false;
    // After the first yes the remaining plug-ins are no longer asked, and a slot busy being
    // swapped does not count.
    for (const CHostedPluginSlot& slot : slots)
        WithCurrentPlugin(slot, [&](CHostedPluginSlot& current)
                          { produces = produces || current.ProducesOutputWithoutInput(); });
    return produces;
}

// One loaded slot is enough. This looks only at what the slots remember, without taking a lock or
// refreshing them.
bool CPluginsChainFilter::PassesMIDIThrough() const
{
    for (const CHostedPluginSlot& slot : slots)
        if (slot.HasPlugin())
            return true;
    return false;
}

} // namespace Velmo::Audio::DSP::Filters
