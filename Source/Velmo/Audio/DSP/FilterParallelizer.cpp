#include "Velmo/Audio/DSP/FilterParallelizer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/System/ProcessingBlockScope.h"

namespace Velmo::Audio::DSP
{

namespace
{

constexpr int DefaultBlockSize = 256;

int InputsOf(const IFilter* filter)
{
    return filter ? filter->GetCurrentIOConfiguration().GetInputs().GetCount() : 0;
}

int OutputsOf(const IFilter* filter)
{
    return filter ? filter->GetCurrentIOConfiguration().GetOutputs().GetCount() : 0;
}

// A chain or a parallelizer: its reported latency changes only together with the count of
// announced latency changes.
bool LatencyFollowsCount(const IFilter* filter)
{
    return dynamic_cast<const CFilterChain*>(filter) || dynamic_cast<const CFilterParallelizer*>(filter);
}

void ClearVariations(CFilterPropertiesVariations& variations)
{
    variations.GetStart().ClearDirtyFlags();
    variations.GetEnd().ClearDirtyFlags();
}

// CopyStreamsSilenceRest from the block's sums, which are the parallelizer's own buffers: a
// silent sum marks an output of the block's length silent without reading either layout.
void CopySums(AudioStreamCollection& sums, AudioStreamVector& outputs, int n)
{
    const int common = std::min(sums.GetCount(), outputs.GetCount());
    const int count = outputs.GetCount();
    for (int i = 0; i < count; ++i)
    {
        IAudioStream* destination = outputs.GetAt(i);
        if (!destination)
            continue;
        if (i >= common)
        {
            SilenceStream(*destination, n);
            continue;
        }
        CDynamicAudioStream& sum = sums[i];
        if (sum.IsSilent() && n <= sum.GetLength() && destination->GetLength() == n)
            destination->SetSilent(true);
        else
            CopyStream(sum, *destination, n);
    }
}

} // namespace

void CStreamPointerView::Reserve(int width)
{
    streams.assign(size_t(std::max(width, 0)), nullptr);
    count = 0;
    Changed();
}

void CEntriesGeneration::Changed()
{
    static std::atomic<uint64_t> last{0};
    generation = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CFilterParallelizer::CFilterProcessCommand::CFilterProcessCommand(CFilterItem& item,
                                                                  CFilterPropertiesVariations& variations,
                                                                  AudioStreamCollection& outputBuffers)
    : item(item), variations(variations), outputBuffers(outputBuffers)
{
    if (const IFilter* filter = item.GetFilter())
    {
        const IIOConfiguration& main = filter->GetProcessInfo();
        inputView.Reserve(main.GetInputs().GetCount());
        outputView.Reserve(main.GetOutputs().GetCount());
    }
}

void CFilterParallelizer::CFilterProcessCommand::Execute()
{
    if (!context)
        return;
    // A pool thread running the branch is inside processing as much as the audio thread.
    const Audio::Plugin::CProcessingBlockScope blockScope;
    const CFilterProcessContext& block = *context;
    if (atRest && block.inputs)
    {
        CFilterProcessContext branch = block;
        if (RunAtRest(branch, block.inputs->GetCount(), LatencyChanges::CountWithSets()))
            return;
    }
    IFilter* filter = item.GetFilter();
    atRest = false;
    const IConstFilterPropertiesVariations* branchVariations = nullptr;
    if (block.variations && item.BuildVariations(*block.variations, variations))
        branchVariations = &variations;

    if (!active)
    {
        // Switched-off branches still follow their property changes.
        if (branchVariations && filter)
        {
            if (HasPropertiesVariations(variations.GetStart()))
                filter->UpdateInputs(variations.GetStart());
            if (HasPropertiesVariations(variations.GetEnd()))
                filter->UpdateInputs(variations.GetEnd());
        }
        producedOutput = false;
    }
    else
    {
        const int n = block.samplesCount;
        // The output view and the buffers' length stay as the last block of this length left
        // them: only Init changes the counts and the buffers, and only this sizes them.
        if (n < 0 || n != preparedLength)
        {
            preparedInputs = std::min(filterInputs, inputView.GetWidth());
            preparedOutputs = std::min({filterOutputs, outputView.GetWidth(), outputBuffers.GetCount()});
            outputView.SetCount(preparedOutputs);
            for (int i = 0; i < preparedOutputs; ++i)
            {
                outputBuffers[i].SetSize(n);
                outputView.Set(i, &outputBuffers[i]);
            }
            preparedLength = n;
        }
        const int sIn = preparedInputs;
        const int sOut = preparedOutputs;
        const int available = block.inputs ? block.inputs->GetCount() : 0;
        // Exactly as many inputs as the branch reads are handed on as they are (the branch only
        // reads them); otherwise the view pads them with silence or leaves the extra ones out.
        const bool asGiven = block.inputs && available == sIn && sIn == filterInputs;
        if (!asGiven)
        {
            silentInputs.SetCount(sIn);
            silentInputs.SetLength(n);
            inputView.SetCount(sIn);
            for (int i = 0; i < sIn; ++i)
                inputView.Set(i, i < available ? block.inputs->GetAt(i) : silentInputs.GetAt(i));
        }

        // A chain or parallelizer keeps the latency it had while the count of announcements
        // stays (it recomputes its sum only when the count moves).
        const uint64_t changes = LatencyChanges::CountWithSets();
        if (!latencyFollowsCount || !filterLatencyKnown || changes != latencyChangesSeen)
        {
            latencyChangesSeen = changes;
            filterLatencyKnown = true;
            filterLatency = filter ? filter->GetLatency() : 0;
        }
        if (targetLatency != appliedTarget || filterLatency != appliedFilterLatency || sOut != appliedOutputs)
        {
            for (int c = 0; c < latencyDelay.GetChannelsCount(); ++c)
            {
                const int wanted = c < sOut ? std::max(targetLatency - filterLatency, 0) : targetLatency;
                // A ring cannot delay beyond its size, and resizing it here would allocate.
                latencyDelay.SetDelay(c, std::min(wanted, latencyDelay.GetRingSize(c)));
            }
            appliedTarget = targetLatency;
            appliedFilterLatency = filterLatency;
            appliedOutputs = sOut;
            zeroDelays = true;
            for (int c = 0; c < latencyDelay.GetChannelsCount() && zeroDelays; ++c)
                zeroDelays = latencyDelay.GetDelay(c) < 1;
            delayPassesThrough = false;
        }

        CFilterProcessContext branch = block;
        branch.inputs = !block.inputs ? nullptr : (asGiven ? block.inputs : &inputView);
        branch.outputs = &outputView;
        branch.variations = branchVariations;
        if (!filter)
            producedOutput = false;
        else if (block.inputs)
        {
            item.Process(branch);
            producedOutput = true;
        }
        else
            producedOutput = item.ProcessSilence(branch);

        // In place without delay, once a block has run through the lines (which clears them
        // and their drain count), they leave every stream as it is until the delays change
        // or a silent block drains them.
        if (!producedOutput || !delayPassesThrough)
        {
            CFilterProcessContext delay;
            delay.inputs = &outputView;
            delay.outputs = &outputView;
            delay.samplesCount = n;
            if (!producedOutput)
                producedOutput = latencyDelay.Drain(delay);
            else
                latencyDelay.Process(delay);
        }
        delayPassesThrough = producedOutput && zeroDelays;
        atRest = filter && block.inputs && asGiven && n >= 0 && !block.variations && latencyFollowsCount &&
                 delayPassesThrough;
        restInputs = block.inputs;
        restInputsCount = available;
        restFilter = filter;
    }

    if (block.variations)
        ClearVariations(variations);
}

CFilterParallelizer::CFilterParallelizer(int reservedItems) : CAggregateFilter(reservedItems) {}

CFilterParallelizer::CFilterParallelizer(const CFilterParallelizer& source)
    : IFilter(), CAggregateFilter(source), summingFilterIndex(source.summingFilterIndex),
      summingClearsOutputs(source.summingClearsOutputs), maxChannelsCount(source.maxChannelsCount), activeBranchCount(source.activeBranchCount),
      cachedLatency(source.cachedLatency), latencyDirty(true)
{
}

CFilterParallelizer::~CFilterParallelizer()
{
    // The items outlive this body; their latencies stop telling the growth before it goes.
    UnwatchBranchLatencies();
}

void CFilterParallelizer::WatchBranchLatencies()
{
    UnwatchBranchLatencies();
    for (int k = 0; k < GetItemsCount(); ++k)
    {
        CFilterItem& item = GetItem(k);
        auto* announcer = dynamic_cast<ILatencyAnnouncer*>(item.GetFilter());
        // Only an item held for good: one held for another owner may go before this does.
        if (!IsBranch(k) || !announcer || item.filter.ownership != 1)
            continue;
        if (CSetLatency* latency = announcer->GetSetLatency())
        {
            latency->Watch(growth.get());
            watchedLatencies.push_back({item.GetFilter(), latency});
        }
    }
}

void CFilterParallelizer::UnwatchBranchLatencies()
{
    for (const SWatchedLatency& watched : watchedLatencies)
        for (int k = 0; k < GetItemsCount(); ++k)
            if (GetFilter(k) == watched.filter && GetItem(k).filter.ownership == 1)
                watched.latency->Unwatch(growth.get());
    watchedLatencies.clear();
}

IFilter* CFilterParallelizer::Clone() const
{
    return new CFilterParallelizer(*this);
}

int CFilterParallelizer::AddSummingFilter(IFilter* filter, bool owned)
{
    summingFilterIndex = AddFilter(filter, owned);
    return summingFilterIndex;
}

void CFilterParallelizer::SetActiveBranchCount(int n)
{
    if (n < -1)
        return;
    if (n == -1)
    {
        activeBranchCount = -1;
        return;
    }
    const int current = EffectiveActiveCount();
    for (int k = n; k < current; ++k)
        if (IFilter* filter = GetFilter(k); filter && IsBranch(k))
            filter->ResetDSP();
    activeBranchCount = std::min(n, GetItemsCount());
}

CFilterParallelizer::CFilterProcessCommand* CFilterParallelizer::GetBranchCommand(int index) const
{
    return index >= 0 && index < int(commands.size()) ? commands[size_t(index)].get() : nullptr;
}

CFilterParallelizer::CFilterProcessCommand* CFilterParallelizer::CreateBranchCommand(int itemIndex)
{
    return new CFilterProcessCommand(GetItem(itemIndex), scratchVariations, workStreams);
}

void CFilterParallelizer::OnInputsUpdated(const IConstFilterProperties& inputs)
{
    latencyDirty = true;
    // The items may have changed their latencies: whoever holds this parallelizer learns it.
    LatencyChanges::Announce();
    // A branch latency may have grown past the delay rings: they are re-sized here, between
    // blocks, never inside a block on the audio thread.
    if (!inBlock)
        FitDelayCapacity();
}

int CFilterParallelizer::LargestBranchLatency() const
{
    int largest = 0;
    const int count = GetItemsCount();
    for (int k = 0; k < count; ++k)
        if (const IFilter* filter = GetItem(k).GetFilter(); filter && IsBranch(k))
            largest = std::max(largest, filter->GetLatency());
    return largest;
}

void CFilterParallelizer::FitDelayCapacity()
{
    const int before = delayCapacity;
    const int needed = LargestBranchLatency();
    for (auto& command : commands)
    {
        if (!command)
            continue;
        CAudioDelayLines& delay = command->latencyDelay;
        bool fits = needed <= delay.GetMinimumCapacity();
        for (int c = 0; fits && c < delay.GetChannelsCount(); ++c)
            fits = needed <= delay.GetRingSize(c);
        // Grown rings start cleared: the branches re-align from here on.
        if (!fits)
        {
            delay.Init(CDelayLinesGrowth::RoomyCapacity(needed), delay.GetChannelsCount());
            command->appliedTarget = -1;
            command->delayPassesThrough = false;
        }
    }
    NoteDelayCapacity();
    if (delayCapacity != before)
    {
        // Grown rings apply more of the branch latency.
        latencyDirty = true;
        LatencyChanges::Announce();
    }
}

void CFilterParallelizer::CacheLatencySources()
{
    polledItems.clear();
    polledLatencies.clear();
    for (int k = 0; k < GetItemsCount(); ++k)
        if (const IFilter* filter = GetFilter(k); filter && !LatencyChanges::IsAnnounced(filter))
        {
            polledItems.push_back(k);
            polledLatencies.push_back(filter->GetLatency());
        }
}

void CFilterParallelizer::NotePolledLatencies()
{
    for (size_t i = 0; i < polledItems.size(); ++i)
    {
        const IFilter* filter = GetFilter(polledItems[i]);
        const int latency = filter ? filter->GetLatency() : 0;
        if (latency != polledLatencies[i])
        {
            polledLatencies[i] = latency;
            latencyDirty = true;
            LatencyChanges::Announce();
        }
    }
}

void CFilterParallelizer::NoteDelayCapacity()
{
    int capacity = INT_MAX;
    for (const auto& command : commands)
        if (command)
        {
            const CAudioDelayLines& delay = command->latencyDelay;
            capacity = std::min(capacity, std::max(delay.GetMinimumCapacity(), 0));
            for (int c = 0; c < delay.GetChannelsCount(); ++c)
                capacity = std::min(capacity, delay.GetRingSize(c));
        }
    delayCapacity = capacity;
    if (growth)
        growth->NoteCapacity(capacity);
}

void CFilterParallelizer::Init(double rate, const CFilterInitConfig& config)
{
    // The items' Init sets their latencies: nothing to grow for before the rings are made.
    UnwatchBranchLatencies();
    CAggregateFilter::Init(rate, config);
    const int nIn = InputsOf(this);
    const int nOut = OutputsOf(this);
    int widest = std::max(nIn, nOut);
    for (int k = 0; k < GetItemsCount(); ++k)
        widest = std::max({widest, InputsOf(GetFilter(k)), OutputsOf(GetFilter(k))});
    maxChannelsCount = widest;
    const int sumWidth = std::max(nOut, summingFilterIndex >= 0 ? OutputsOf(GetFilter(summingFilterIndex)) : 0);

    workStreams.Resize(maxChannelsCount);
    sumStreams.Resize(sumWidth);
    summingInputView.Reserve(maxChannelsCount);
    const int blockSize = config.maxBlockSize < 0 ? DefaultBlockSize : config.maxBlockSize;
    for (int i = 0; i < workStreams.GetCount(); ++i)
        workStreams[i].SetSize(blockSize);
    workStreamsLength = -1;
    for (int i = 0; i < sumStreams.GetCount(); ++i)
        sumStreams[i].SetSize(blockSize);

    if (int(commands.size()) != GetItemsCount())
    {
        commands.clear();
        commands.resize(size_t(GetItemsCount()));
        for (int k = 0; k < GetItemsCount(); ++k)
            if (IsBranch(k))
                commands[size_t(k)].reset(CreateBranchCommand(k));
    }

    blockSummingFilter = summingFilterIndex >= 0 ? GetFilter(summingFilterIndex) : nullptr;
    blockSumming = dynamic_cast<IBlockSummingFilter*>(const_cast<IFilter*>(blockSummingFilter));
    blockBranches.assign(commands.size(), nullptr);
    steadyCommands.assign(commands.size(), nullptr);
    steady = false;
    summingInputs = summingFilterIndex >= 0 ? InputsOf(GetFilter(summingFilterIndex)) : 0;
    summingOutputs = summingFilterIndex >= 0 ? OutputsOf(GetFilter(summingFilterIndex)) : 0;
    const int target = LargestBranchLatency();
    ownBranchBuffers = true;
    for (auto& command : commands)
    {
        if (!command)
            continue;
        ownBranchBuffers = ownBranchBuffers && &command->outputBuffers != &workStreams;
        command->filterInputs = InputsOf(command->item.GetFilter());
        command->filterOutputs = OutputsOf(command->item.GetFilter());
        command->latencyFollowsCount = LatencyFollowsCount(command->item.GetFilter());
        command->filterLatencyKnown = false;
        command->latencyDelay.Init(CDelayLinesGrowth::RoomyCapacity(target), nOut);
        command->appliedTarget = -1;
        command->delayPassesThrough = false;
        command->preparedLength = -1;
        // Widest any branch may get after a later configuration change.
        command->inputView.Reserve(maxChannelsCount);
        command->outputView.Reserve(maxChannelsCount);
    }
    NoteDelayCapacity();
    if (!growth)
        growth = std::make_unique<CDelayLinesGrowth>();
    growth->Reset(int(commands.size()), nOut);
    growth->NoteCapacity(delayCapacity);
    WatchBranchLatencies();
    growthDue = false;
    CacheLatencySources();
    preparedRunning = -1;

    for (int k = 0; k < GetItemsCount(); ++k)
        if (CFilterBypassManager* manager = GetItem(k).GetBypassManager(); manager && IsBranch(k))
            manager->SetSilentWhenBypassed(true);

    outputProduced = false;
    latencyDirty = true;
    setsAnnounced = LatencyChanges::SetCount();
    LatencyChanges::Announce();
}

void CFilterParallelizer::RecomputeLatency() const
{
    latencyChanges = LatencyChanges::CountWithSets();
    latencyDirty = false;
    largestBranch = LargestBranchLatency();
    growthDue = largestBranch > delayCapacity;
    int64_t total = std::min(largestBranch, delayCapacity);
    if (const IFilter* summing = summingFilterIndex >= 0 ? GetFilter(summingFilterIndex) : nullptr)
        total += summing->GetLatency();
    cachedLatency = int(std::clamp<int64_t>(total, INT_MIN, INT_MAX));
}

int CFilterParallelizer::GetLatency() const
{
    RefreshLatency();
    return cachedLatency;
}

int CFilterParallelizer::GetTailSize() const
{
    int64_t largest = 0;
    const int active = EffectiveActiveCount();
    for (int k = 0; k < active; ++k)
    {
        const IFilter* filter = GetFilter(k);
        if (!filter || !IsBranch(k))
            continue;
        const int tail = filter->GetTailSize();
        if (tail < 0)
            return -1;
        largest = std::max<int64_t>(largest, tail);
    }
    if (largest > 0 && summingFilterIndex >= 0)
        if (const IFilter* summing = GetFilter(summingFilterIndex))
        {
            const int tail = summing->GetTailSize();
            if (tail < 0)
                return -1;
            largest += tail;
        }
    return int(std::min<int64_t>(largest, INT_MAX));
}

bool CFilterParallelizer::KeepsTailWhenBypassed() const
{
    const int active = EffectiveActiveCount();
    auto asks = [this](int k)
    {
        const CFilterItem& item = GetItem(k);
        if (const CFilterBypassManager* manager = item.GetBypassManager())
            return manager->KeepsTailWhenBypassed();
        const IFilter* filter = item.GetFilter();
        return filter && filter->KeepsTailWhenBypassed();
    };
    for (int k = 0; k < active; ++k)
        if (asks(k))
            return true;
    if (summingFilterIndex >= active && summingFilterIndex < GetItemsCount())
        return asks(summingFilterIndex);
    return false;
}

void CFilterParallelizer::SumBranch(const CFilterProcessContext& context, int index, bool silent,
                                    AudioStreamVector& sums)
{
    const int n = context.samplesCount;
    CFilterProcessCommand& command = *commands[size_t(index)];
    const bool audible = IsBranchAudible(index);
    if (summingFilterIndex < 0)
    {
        if (audible && (!silent || command.producedOutput))
            AddStreams(command.outputView, sums, n);
    }
    else
    {
        CFilterItem& summing = GetItem(summingFilterIndex);
        const int width = std::min(summingInputs, summingInputView.GetWidth());
        const int fed = std::min(width, command.outputView.GetCount());
        // A branch output exactly as wide as the summing filter's input is handed on as it is;
        // silent padding and a discarded output are made only when needed.
        const bool asGiven = fed == summingInputs && command.outputView.GetCount() == fed;
        if (!asGiven)
        {
            summingPadding.SetCount(width);
            summingPadding.SetLength(n);
            summingInputView.SetCount(width);
            for (int i = 0; i < width; ++i)
                summingInputView.Set(i, i < fed ? command.outputView.GetAt(i) : summingPadding.GetAt(i));
        }
        if (!audible)
        {
            discardedSums.SetCount(sums.GetCount());
            discardedSums.SetLength(n);
        }

        CFilterProcessContext summingContext = context;
        summingContext.inputs = asGiven ? &command.outputView : &summingInputView;
        summingContext.outputs = audible ? &sums : &discardedSums;
        summingContext.variations = context.variations && summing.BuildVariations(*context.variations, scratchVariations)
                                        ? &scratchVariations
                                        : nullptr;
        if (!silent || command.producedOutput)
            summing.Process(summingContext);
        else
            command.producedOutput = summing.ProcessSilence(summingContext);
        if (context.variations)
            ClearVariations(scratchVariations);
    }
    if (silent)
        outputProduced = outputProduced || command.producedOutput;
}

void CFilterParallelizer::AnnounceBlock(bool silent)
{
    CFilterItem& summing = GetItem(summingFilterIndex);
    CFilterProcessContext announcement;
    announcement.analysisRequested = -1;
    if (silent)
        summing.ProcessSilence(announcement);
    else
        summing.Process(announcement);
}

// Inlined into both of Process's bodies.
[[gnu::always_inline]] inline bool CFilterParallelizer::RunSteadyBlock(const CFilterProcessContext& context,
                                                                      bool mayRunInParallel)
{
    const CFilterItem& summingItem = GetItem(summingFilterIndex);
    if (context.variations || !context.outputs || context.samplesCount < 0 || activeBranchCount != steadyActiveCount ||
        AppliedLatency() != steadyTarget || summingItem.GetFilter() != blockSummingFilter ||
        summingItem.GetBypassManager() || mayRunInParallel)
    {
        steady = false;
        return false;
    }
    const int n = context.samplesCount;
    outputProduced = true;
    const int count = steadyCount;
    bool fits = true;
    // What every branch at rest compares, read once.
    const int inputsCount = context.inputs ? context.inputs->GetCount() : -1;
    const uint64_t changes = LatencyChanges::CountWithSets();
    CFilterProcessContext branch = context;
    for (int i = 0; i < count; ++i)
    {
        CFilterProcessCommand& command = *steadyCommands[size_t(i)];
        if (!command.RunAtRest(branch, inputsCount, changes))
        {
            command.context = &context;
            command.Execute();
            command.context = nullptr;
        }
        const CFilterBypassManager* manager = command.item.GetBypassManager();
        fits = fits && command.outputView.GetCount() == summingInputs && !(manager && manager->IsFullyBypassed());
    }
    AudioStreamVector& sums = *context.outputs;
    const int sumsCount = sums.GetCount();
    if (fits && sumsCount <= summingOutputs)
    {
        blockSumming->SumBlock(blockBranches.data(), count, n, sums, sumsCount);
        return true;
    }
    // As the full way would finish this block: the outputs the summing filter does not clear
    // are silenced, then the branches are summed one by one.
    steady = false;
    const CFilterBypassManager* firstManager = count > 0 ? steadyCommands[0]->item.GetBypassManager() : nullptr;
    const bool cleared = summingClearsOutputs && count > 0 && !(firstManager && firstManager->IsFullyBypassed());
    for (int i = cleared ? summingOutputs : 0; i < sumsCount; ++i)
        if (IAudioStream* stream = sums.GetAt(i))
            SilenceStream(*stream, n);
    if (fits)
        blockSumming->SumBlock(blockBranches.data(), count, n, sums, sumsCount);
    else
    {
        AnnounceBlock(false);
        const int running = std::min(EffectiveActiveCount(), int(commands.size()));
        for (int k = 0; k < running; ++k)
            if (commands[size_t(k)])
                SumBranch(context, k, false, sums);
    }
    return true;
}

// Notes the running branches' commands, so that the next block like this one runs them
// and sums the whole block with no preparation.
void CFilterParallelizer::KeepSteadyWay(int running, int target)
{
    steadyCount = 0;
    for (int k = 0; k < running; ++k)
        if (CFilterProcessCommand* command = commands[size_t(k)].get())
            steadyCommands[size_t(steadyCount++)] = command;
    steadyTarget = target;
    steadyActiveCount = activeBranchCount;
    steady = true;
}

void CFilterParallelizer::RunBlock(const CFilterProcessContext& context, bool silent)
{
    const int n = context.samplesCount;
    outputProduced = !silent;
    if (n < 0 || n != workStreamsLength)
    {
        for (int i = 0; i < workStreams.GetCount(); ++i)
            workStreams[i].SetSize(n);
        workStreamsLength = n;
    }
    // With buffers of its own per branch, every branch has read the inputs before the first
    // sum is written: the summing filter then sums straight into the outputs (which may be
    // the inputs' streams), and neither the sum buffers nor their copy are needed.
    const bool direct = !silent && ownBranchBuffers && summingFilterIndex >= 0 && context.outputs;
    AudioStreamVector& sums = direct ? *context.outputs : static_cast<AudioStreamVector&>(sumStreams);
    if (!direct)
        for (int i = 0; i < sumStreams.GetCount(); ++i)
        {
            sumStreams[i].SetSize(n);
            SilenceStream(sumStreams[i], n);
        }

    // A summing filter that takes the whole block gets it in one call once the branches ran;
    // the empty context telling it that a new block starts is part of that call.
    const CFilterItem* summingItem = blockSumming && direct ? &GetItem(summingFilterIndex) : nullptr;
    const bool blockSum = summingItem && !context.variations && summingItem->GetFilter() == blockSummingFilter &&
                          !summingItem->GetBypassManager();
    steady = false;
    if (summingFilterIndex >= 0 && !blockSum)
        AnnounceBlock(silent);

    if (!polledItems.empty())
        NotePolledLatencies();
    int target = AppliedLatency();
    if (growthDue)
    {
        // Seen at this block's start: the rings grow for this block already.
        GrowDelayLines();
        target = AppliedLatency();
    }
    const int active = EffectiveActiveCount();
    const int running = std::min(active, int(commands.size()));
    // Switched-off branches take part only in a block with property changes to follow, one
    // the pool may run, or the first after the active count changed; otherwise they keep what
    // that block left them (inactive, nothing produced, no context).
    const bool everyCommand = context.variations || MayRunBranchesInParallel() || running != preparedRunning;
    const int prepared = everyCommand ? int(commands.size()) : running;
    preparedRunning = running;
    // Summing into the outputs when no pool may run the branches and only the running ones
    // are prepared: each runs as soon as it is prepared.
    const bool runNow = direct && !everyCommand;
    for (int k = 0; k < prepared; ++k)
        if (CFilterProcessCommand* command = commands[size_t(k)].get())
        {
            command->targetLatency = target;
            command->context = &context;
            command->active = k < active;
            if (runNow)
                command->Execute();
        }

    const bool parallel = !runNow && RunBranchesInParallel();
    if (direct)
    {
        if (!parallel && !runNow)
            for (int k = 0; k < running; ++k)
                if (CFilterProcessCommand* command = commands[size_t(k)].get())
                    command->Execute();
        // Outputs no branch reaches are silent, as the copy of the sums left them. A summing
        // filter that clears what it is given at the block's first branch leaves only the
        // outputs beyond its own to silence here, when that branch is summed into the outputs.
        int first = 0;
        while (first < running && !commands[size_t(first)])
            ++first;
        const bool cleared = summingClearsOutputs && first < running && IsBranchAudible(first) &&
                             !GetItem(summingFilterIndex).GetBypassManager();
        const int sumsCount = sums.GetCount();
        for (int i = cleared ? summingOutputs : 0; i < sumsCount; ++i)
            if (IAudioStream* stream = sums.GetAt(i))
                SilenceStream(*stream, n);
    }
    if (blockSum)
    {
        // The branches already ran (the sums go straight into the outputs).
        int count = 0;
        bool fits = summingInputs <= summingInputView.GetWidth();
        for (int k = 0; k < running; ++k)
            if (CFilterProcessCommand* command = commands[size_t(k)].get())
            {
                fits = fits && command->outputView.GetCount() == summingInputs && IsBranchAudible(k);
                blockBranches[size_t(count++)] = &command->outputView;
                command->context = nullptr;
            }
        if (fits)
        {
            const int sumsCount = sums.GetCount();
            blockSumming->SumBlock(blockBranches.data(), count, n, sums, sumsCount);
            // The next block like this one may take the steady way.
            if (runNow && polledItems.empty() && summingClearsOutputs && count > 0 && sumsCount <= summingOutputs &&
                int(steadyCommands.size()) >= count)
                KeepSteadyWay(running, target);
        }
        else
        {
            AnnounceBlock(silent);
            for (int k = 0; k < running; ++k)
                if (commands[size_t(k)])
                    SumBranch(context, k, silent, sums);
        }
    }
    else
        for (int k = 0; k < running; ++k)
        {
            CFilterProcessCommand* command = commands[size_t(k)].get();
            if (!command)
                continue;
            if (!parallel && !direct)
                command->Execute();
            SumBranch(context, k, silent, sums);
            command->context = nullptr;
        }
    // Switched-off branches only follow the block's property changes: without any, their
    // command would only note that they produced nothing.
    if (!parallel)
        for (int k = active; k < prepared; ++k)
            if (CFilterProcessCommand* command = commands[size_t(k)].get())
            {
                if (context.variations)
                    command->Execute();
                else
                    command->producedOutput = false;
            }

    for (int k = running; k < prepared; ++k)
        if (CFilterProcessCommand* command = commands[size_t(k)].get())
            command->context = nullptr;

    if (context.outputs && !direct)
        CopySums(sumStreams, *context.outputs, n);
    // Items that do not announce their latency changes are asked once the block has run.
    if (!polledItems.empty())
        NotePolledLatencies();
}

void CFilterParallelizer::Process(const CFilterProcessContext& context)
{
    RunProcess(context);
}

void CFilterParallelizer::GrowDelayLines()
{
    if (!growth)
        return;
    if (!growth->IsReady())
    {
        // Never waited for: this block runs at the applied latency, a later one swaps.
        growth->Request(CDelayLinesGrowth::RoomyCapacity(largestBranch));
        return;
    }
    // Rings grown between blocks meanwhile may already hold more: keep the larger.
    const bool larger = !commands.empty() && growth->TakePrepared(0).GetMinimumCapacity() > delayCapacity;
    for (size_t k = 0; larger && k < commands.size(); ++k)
        if (CFilterProcessCommand* command = commands[k].get())
        {
            // Grown rings start cleared: the branches re-align from here on.
            std::swap(command->latencyDelay, growth->TakePrepared(int(k)));
            command->appliedTarget = -1;
            command->delayPassesThrough = false;
        }
    growth->Retire();
    if (!larger)
        return;
    NoteDelayCapacity();
    growthDue = false;
    steady = false;
    latencyDirty = true;
    LatencyChanges::Announce();
}

void CFilterParallelizer::RunProcess(const CFilterProcessContext& context)
{
    // A branch latency set inside the block asks the worker for rings, never builds them.
    const Audio::Plugin::CProcessingBlockScope blockScope;
    if (growthDue)
        GrowDelayLines();
    inBlock = true;
    if (!steady || !RunSteadyBlock(context, MayRunBranchesInParallel()))
        RunBlock(context, false);
    inBlock = false;
    AnnounceSetLatencies();
}

void CFilterParallelizer::RunProcessInSequence(const CFilterProcessContext& context)
{
    // A branch latency set inside the block asks the worker for rings, never builds them.
    const Audio::Plugin::CProcessingBlockScope blockScope;
    if (growthDue)
        GrowDelayLines();
    inBlock = true;
    if (!steady || !RunSteadyBlock(context, false))
        RunBlock(context, false);
    inBlock = false;
    AnnounceSetLatencies();
}

bool CFilterParallelizer::ProcessSilence(const CFilterProcessContext& context)
{
    // A branch latency set inside the block asks the worker for rings, never builds them.
    const Audio::Plugin::CProcessingBlockScope blockScope;
    if (growthDue)
        GrowDelayLines();
    inBlock = true;
    const bool produced = ProcessSilentBlock(context);
    inBlock = false;
    AnnounceSetLatencies();
    return produced;
}

bool CFilterParallelizer::ProcessSilentBlock(const CFilterProcessContext& context)
{
    if (!NeedsProcessing(context))
    {
        if (context.variations)
        {
            if (const IConstFilterProperties* start = context.variations->GetStartProperties())
                UpdateInputs(*start);
            if (const IConstFilterProperties* end = context.variations->GetEndProperties())
                UpdateInputs(*end);
        }
        if (context.outputs)
            SilenceStreams(*context.outputs, context.samplesCount);
        return outputProduced;
    }
    RunBlock(context, true);
    return outputProduced;
}

} // namespace Velmo::Audio::DSP
