#include "Velmo/Audio/DSP/FilterChain.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"

namespace Velmo::Audio::DSP
{

namespace
{

constexpr int DefaultBlockSize = 256;

int InputsOf(const IFilter& filter)
{
    return filter.GetCurrentIOConfiguration().GetInputs().GetCount();
}

int OutputsOf(const IFilter& filter)
{
    return filter.GetCurrentIOConfiguration().GetOutputs().GetCount();
}

// CFilterItem::Process, inline in a block's stage loop (one call less per stage).
[[gnu::always_inline]] inline void ProcessItem(CAggregateFilter::CFilterItem& item, const CFilterProcessContext& context)
{
    IFilter* filter = item.GetFilter();
    if (!filter)
        return;
    if (CFilterBypassManager* manager = item.GetBypassManager())
        manager->Process(context);
    else
        filter->Process(context);
}

} // namespace

void CFilterChain::CStreamView::Reserve(int newWidth)
{
    width = std::max(newWidth, 0);
    streams.SetSize(width);
    count = 0;
    mappedSplit = -1;
    Changed();
    copiedFrom = nullptr;
    mappedFirst = nullptr;
    mappedPointerView = nullptr;
}

inline void CFilterChain::CStreamView::Map(Containers::IVector<IAudioStream>* first, int split,
                                           TDynamicCollection<CDynamicAudioStream, IAudioStream>& rest)
{
    // A branch's outputs (and the host's streams) come in the same counted vector every block:
    // checked here, inline, before any call.
    if (first == mappedFirst && mappedPointerView && split == mappedSplit && GetGeneration() == mappedOwnGeneration &&
        mappedPointerView->GetGeneration() == mappedFirstGeneration)
    {
        count = width;
        return;
    }
    MapAgain(first, split, rest);
}

void CFilterChain::CStreamView::MapAgain(Containers::IVector<IAudioStream>* first, int split,
                                         TDynamicCollection<CDynamicAudioStream, IAudioStream>& rest)
{
    if (first != mappedFirst)
    {
        mappedFirst = first;
        mappedPointerView = dynamic_cast<const CCountedEntriesGeneration*>(first);
        mappedFirstGeneration = mappedPointerView ? mappedPointerView->GetGeneration() - 1 : 0;
    }
    if (mappedPointerView && split == mappedSplit && GetGeneration() == mappedOwnGeneration &&
        mappedPointerView->GetGeneration() == mappedFirstGeneration)
    {
        count = width;
        return;
    }
    const int available = first ? std::min(first->GetCount(), split) : 0;
    const int head = std::clamp(split, 0, width);
    int i = 0;
    for (; i < available && i < head; ++i)
        SetEntry(i, first->GetAt(i));
    for (; i < head; ++i)
        SetEntry(i, nullptr);
    if (split != mappedSplit)
    {
        const int restCount = rest.GetCount();
        for (int j = 0; i < width; ++i, ++j)
            SetEntry(i, j < restCount ? &rest[j] : nullptr);
        mappedSplit = split;
    }
    count = width;
    if (mappedPointerView)
    {
        mappedFirstGeneration = mappedPointerView->GetGeneration();
        mappedOwnGeneration = GetGeneration();
    }
}

inline void CFilterChain::CStreamView::CopyFrom(const CStreamView& source)
{
    count = std::min(source.count, width);
    mappedSplit = source.mappedSplit;
    // Entries copied before from the same view, unchanged there and here since.
    if (copiedFrom == &source && copiedGeneration == source.GetGeneration())
        return;
    const int common = std::min(width, source.width);
    for (int i = 0; i < common; ++i)
        streams[i] = source.streams[i];
    Changed();
    copiedFrom = &source;
    copiedGeneration = source.GetGeneration();
}

CFilterChain::CFilterChain(int reservedStages) : CAggregateFilter(reservedStages) {}

CFilterChain::CFilterChain(const CFilterChain& source)
    : IFilter(), CAggregateFilter(source), intermediateStreams(source.intermediateStreams),
      stageCounts(source.stageCounts), polledStages(source.polledStages), latencySources(source.latencySources),
      chainInputs(source.chainInputs), chainOutputs(source.chainOutputs), maxChannelsCount(source.maxChannelsCount),
      carriedWidth(source.carriedWidth), silencedIntermediates(source.silencedIntermediates),
      processSilencedIntermediates(source.processSilencedIntermediates),
      carryBegin(source.carryBegin), carryEnd(source.carryEnd),
      cachedLatency(source.cachedLatency), latencyDirty(true)
{
    inputView.Reserve(maxChannelsCount);
    outputView.Reserve(maxChannelsCount);
    // The copy's own filters.
    for (SPolledStage& polled : polledStages)
        polled.filter = polled.stage < GetItemsCount() ? GetItem(polled.stage).GetFilter() : nullptr;
}

CFilterChain::~CFilterChain()
{
    DropRestLists();
}

IFilter* CFilterChain::Clone() const
{
    return new CFilterChain(*this);
}

void CFilterChain::OnInputsUpdated(const IConstFilterProperties& inputs)
{
    latencyDirty = true;
    DropRestLists();
    // The stages may have changed their latencies: whoever holds this chain learns it.
    LatencyChanges::Announce();
}

int CFilterChain::GetStageOutputsCount(int stage) const
{
    return GetItem(stage).outputChannels;
}

int CFilterChain::StageInputsCount(int stage) const
{
    if (stage < int(stageCounts.size()))
        return stageCounts[size_t(stage)].inputs;
    const IFilter* filter = GetItem(stage).GetFilter();
    return filter ? InputsOf(*filter) : 0;
}

int CFilterChain::StageOutputsCount(int stage) const
{
    if (stage < int(stageCounts.size()))
        return stageCounts[size_t(stage)].outputs;
    const IFilter* filter = GetItem(stage).GetFilter();
    return filter ? OutputsOf(*filter) : 0;
}

void CFilterChain::CacheChannelCounts()
{
    chainInputs = InputsOf(*this);
    chainOutputs = OutputsOf(*this);
    stageCounts.assign(size_t(GetItemsCount()), SStageCounts());
    for (int s = 0; s < GetItemsCount(); ++s)
        if (const IFilter* filter = GetItem(s).GetFilter())
            stageCounts[size_t(s)] = {InputsOf(*filter), OutputsOf(*filter)};
}

void CFilterChain::CacheLatencySources()
{
    polledStages.clear();
    for (int s = 0; s < GetItemsCount(); ++s)
        if (const IFilter* filter = GetItem(s).GetFilter())
            if (!LatencyChanges::IsAnnounced(filter))
                polledStages.push_back({filter, s, filter->GetLatency()});
    latencySources = GetItemsCount();
}

// Inlined into the blocks' ends.
[[gnu::always_inline]] inline void CFilterChain::PollLatencies()
{
    for (SPolledStage& polled : polledStages)
    {
        const int latency = polled.filter ? polled.filter->GetLatency() : 0;
        if (latency != polled.latency)
        {
            polled.latency = latency;
            latencyDirty = true;
            LatencyChanges::Announce();
        }
    }
}

void CFilterChain::NotePolledLatencies()
{
    PollLatencies();
    if (GetItemsCount() > latencySources)
    {
        // Stages added since Init are not classified: the sum is recomputed after every block.
        latencyDirty = true;
        LatencyChanges::Announce();
    }
}

void CFilterChain::Init(double rate, const CFilterInitConfig& config)
{
    CAggregateFilter::Init(rate, config);
    CacheChannelCounts();
    CacheLatencySources();
    const int nIn = chainInputs;
    const int nOut = chainOutputs;
    int widest = std::max(nIn, nOut);
    for (int s = 0; s < GetItemsCount(); ++s)
        widest = std::max({widest, StageInputsCount(s), StageOutputsCount(s)});
    maxChannelsCount = widest;
    inputView.Reserve(maxChannelsCount);
    outputView.Reserve(maxChannelsCount);
    DropRestLists();
    steadyOutputs = nullptr;
    BuildStagePlan();
    plannedStages = GetItemsCount();
    restWatched.reserve(2 * stagePlan.size());
    restManagers.reserve(stagePlan.size());
    restOutside.reserve(stagePlan.size());
    restCalls.reserve(stagePlan.size());
    intermediateStreams.Resize(std::max(maxChannelsCount - std::min(nIn, nOut), 0));
    const int blockSize = config.maxBlockSize < 0 ? DefaultBlockSize : config.maxBlockSize;
    for (int j = 0; j < intermediateStreams.GetCount(); ++j)
        intermediateStreams[j].SetSize(blockSize, false);
    intermediateLength = -1;
    // Channels a later stage reads or writes, or the chain outputs: only these carry on past
    // the first stage, and only intermediate streams that some stage may read before a stage
    // writes them need silence each block.
    carriedWidth = nOut;
    for (int s = 1; s < GetItemsCount(); ++s)
        carriedWidth = std::max({carriedWidth, StageInputsCount(s), StageOutputsCount(s)});
    const int firstReads = GetItemsCount() > 0 ? StageInputsCount(0) : 0;
    silencedIntermediates = std::clamp(std::max(firstReads - nIn, carriedWidth - nOut), 0,
                                       intermediateStreams.GetCount());
    const int firstWrites = GetItemsCount() > 0 ? StageOutputsCount(0) : 0;
    processSilencedIntermediates =
        firstWrites >= carriedWidth ? std::clamp(firstReads - nIn, 0, silencedIntermediates) : silencedIntermediates;
    carryBegin = GetItemsCount() > 0 ? std::max(GetStageOutputsCount(0), 0) : 0;
    carryEnd = std::min(carriedWidth, maxChannelsCount);
    firstStageTakesInputs = maxChannelsCount != 0 && GetItemsCount() > 0 && firstReads == nIn &&
                            GetStageOutputsCount(0) >= std::min(carriedWidth, maxChannelsCount);
    FindUnreadFirstStage();
    outputProduced = false;
    latencyDirty = true;
    LatencyChanges::Announce();
}

int CFilterChain::GetLatency() const
{
    const uint64_t changes = LatencyChanges::Count();
    if (latencyDirty || changes != latencyChanges)
    {
        latencyChanges = changes;
        int64_t sum = 0;
        for (int s = 0; s < GetItemsCount(); ++s)
            if (const IFilter* filter = GetItem(s).GetFilter())
                sum += filter->GetLatency();
        cachedLatency = int(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
        latencyDirty = false;
    }
    return cachedLatency;
}

int CFilterChain::GetTailSize() const
{
    int64_t offset = 0;
    int64_t result = 0;
    for (int s = 0; s < GetItemsCount(); ++s)
    {
        const IFilter* filter = GetItem(s).GetFilter();
        if (!filter)
            continue;
        const int tail = filter->GetTailSize();
        if (tail < 0)
            return -1;
        const int64_t end = offset + tail;
        result = std::max(result, end);
        if (OutputsOf(*filter) > 0)
            offset = end;
    }
    return int(std::min<int64_t>(result, INT_MAX));
}

void CFilterChain::PrepareIntermediateStreams(int n, int silenced)
{
    // Stages added since Init: every stream may be read.
    if (int(stageCounts.size()) != GetItemsCount())
        silenced = intermediateStreams.GetCount();
    // A block as long as the last one finds every stream sized: only the silence is due.
    const int sized = n >= 0 && n == intermediateLength ? 0 : intermediateStreams.GetCount();
    for (int j = 0; j < std::max(sized, silenced); ++j)
    {
        CDynamicAudioStream& stream = intermediateStreams[j];
        if (j < sized)
            stream.SetSize(n, false);
        // A stream already marked silent at the block's length stays as it is (as
        // SilenceStream would leave it).
        if (j < silenced && !(stream.silent && stream.GetLength() == n))
            SilenceStream(stream, n);
    }
    intermediateLength = n;
}

const IConstFilterPropertiesVariations* CFilterChain::StageVariations(const CFilterProcessContext& context,
                                                                      int stage)
{
    if (!context.variations)
        return nullptr;
    return GetItem(stage).BuildVariations(*context.variations, scratchVariations) ? &scratchVariations : nullptr;
}

CFilterChain::SStagePlan CFilterChain::LiveStage(int stage)
{
    // A stage added since Init: counts read live, no idle probe.
    SStagePlan live;
    live.item = &GetItem(stage);
    live.inputs = std::clamp(StageInputsCount(stage), 0, maxChannelsCount);
    live.outputs = std::clamp(StageOutputsCount(stage), 0, maxChannelsCount);
    live.inPlace = StageInputsCount(stage) == StageOutputsCount(stage);
    live.asksIdle = live.inPlace || StageOutputsCount(stage) == 0;
    return live;
}

void CFilterChain::BuildStagePlan()
{
    stagePlan.assign(size_t(GetItemsCount()), SStagePlan());
    for (int s = 0; s < GetItemsCount(); ++s)
    {
        SStagePlan& stage = stagePlan[size_t(s)];
        stage = LiveStage(s);
        // From the second stage on, one without a bypass manager whose filter may report an
        // idle in-place block (see CBaseCoreDSPFilter::IsIdleFor); such a block is left out.
        if (s > 0 && !stage.item->GetBypassManager())
            stage.probe = dynamic_cast<CBaseCoreDSPFilter*>(stage.item->GetFilter());
        const bool follows = stage.probe && stage.probe->IdleFollowsInputs();
        const bool followsRequest = stage.probe && !follows && stage.probe->IdleFollowsRequest();
        stage.steady = stage.probe && (maxChannelsCount == 0 || stage.asksIdle) && (follows || followsRequest);
        stage.outside = stage.steady && stage.probe->HasOutsideIdleChanges();
        stage.request = stage.steady && followsRequest;
        if (s > 0 && stage.inPlace)
            stage.manager = stage.item->GetBypassManager();
    }
}

void CFilterChain::FindUnreadFirstStage()
{
    unreadFirst = nullptr;
    overwritingStage = -1;
    if (stagePlan.size() < 2 || stagePlan[0].item->GetBypassManager())
        return;
    auto* first = dynamic_cast<IUnreadOutputsStage*>(stagePlan[0].item->GetFilter());
    if (!first)
        return;
    const int covered = std::max(std::min(carriedWidth, maxChannelsCount), stagePlan[0].outputs);
    for (size_t s = 1; s < stagePlan.size(); ++s)
    {
        const SStagePlan& stage = stagePlan[s];
        const auto* overwriting = dynamic_cast<const IOverwritingStage*>(stage.item->GetFilter());
        if (overwriting && overwriting->OverwritesOutputs() && !stage.item->GetBypassManager() &&
            stage.outputs >= covered)
        {
            unreadFirst = first;
            overwritingStage = int(s);
            return;
        }
    }
}

void CFilterChain::CarryPastFirstStage(int n)
{
    const bool counted = GetItemsCount() == int(stageCounts.size());
    const int carried = counted ? carryEnd : maxChannelsCount;
    for (int c = counted ? carryBegin : std::max(GetStageOutputsCount(0), 0); c < carried; ++c)
    {
        IAudioStream* destination = outputView.GetAt(c);
        if (!destination)
            continue;
        if (const IAudioStream* source = inputView.GetAt(c))
            CopyStream(*source, *destination, n);
        else
            SilenceStream(*destination, n);
    }
}

[[gnu::always_inline]] inline void CFilterChain::RunStagePlan(const CFilterProcessContext& context, bool viewsHeld)
{
    const int n = context.samplesCount;
    CFilterProcessContext stageContext = context;
    SStagePlan* stage = stagePlan.data();
    SStagePlan* const end = stage + stagePlan.size();
    // Read before the first stage runs when it may be left out: the rest lists then hold for
    // the whole block.
    const bool unread = restSkipsFirst && RestHolds(context);
    if (stage != end)
    {
        // The input view is left as it is when the stage reads the inputs as given: the
        // stages after it see it at full width (held from the last block, or copied below).
        if (inputsAsGiven)
            stageContext.inputs = context.inputs;
        else
        {
            inputView.SetCountWithin(stage->inputs);
            stageContext.inputs = &inputView;
        }
        outputView.SetCountWithin(stage->outputs);
        stageContext.outputs = &outputView;
        if (unread)
            unreadFirst->SkipUnreadBlock(stageContext);
        else
        {
            ProcessItem(*stage->item, stageContext);
            if (carryBegin < carryEnd)
                CarryPastFirstStage(n);
        }
        ++stage;
    }
    // From the second stage on both views map the outputs (every later stage sets the counts
    // it is shown).
    if (stage != end && !viewsHeld)
    {
        outputView.SetCountWithin(maxChannelsCount);
        inputView.CopyFrom(outputView);
    }
    if (unread || (restValid && RestHolds(context)))
    {
        for (SStagePlan* call : restCalls)
        {
            if (call->resting)
                call->manager->SkipRestingBlock(n);
            else if (!RunLiveStage(*call, context, stageContext))
                DropRestLists();
        }
    }
    else
    {
        DropRestLists();
        bool settled = true;
        for (; stage != end; ++stage)
        {
            if (stage->resting)
            {
                CFilterBypassManager& manager = *stage->manager;
                if (manager.GetGeneration() == stage->restAt &&
                    manager.GetSilenceProbe()->GetIdleGeneration() == stage->restFilterAt &&
                    context.midiOutput == stage->restMidi)
                {
                    manager.SkipRestingBlock(n);
                    continue;
                }
                stage->resting = false;
            }
            if (stage->dropped)
            {
                if (stage->StaysDropped(context.analysisRequested))
                {
                    if (!stage->settled)
                    {
                        stage->probe->SkipIdleBlock(n);
                        stage->settled = n > 0;
                        settled = false;
                    }
                    continue;
                }
                stage->dropped = false;
            }
            if (!RunLiveStage(*stage, context, stageContext))
                settled = false;
        }
        if (settled)
            BuildRestLists(context);
    }
    inputView.SetCountWithin(maxChannelsCount);
    outputView.SetCountWithin(maxChannelsCount);
}

[[gnu::always_inline]] inline bool CFilterChain::RunLiveStage(SStagePlan& stage, const CFilterProcessContext& context,
                                                              CFilterProcessContext& stageContext)
{
    const int n = context.samplesCount;
    inputView.SetCountWithin(stage.inputs);
    outputView.SetCountWithin(stage.outputs);
    stageContext.inputs = stage.inPlace ? &outputView : &inputView;
    stageContext.outputs = &outputView;
    if (stage.probe && stage.asksIdle)
    {
        // Read before asking: a change coming meanwhile moves it after.
        const uint64_t outside = stage.OutsideNow();
        if (stage.probe->IsIdleFor(stageContext))
        {
            stage.probe->SkipIdleBlock(n);
            stage.NoteIdle(outside, context.analysisRequested);
            return !stage.dropped;
        }
    }
    ProcessItem(*stage.item, stageContext);
    if (stage.manager && stage.manager->RestedLastBlock())
    {
        stage.resting = true;
        stage.restAt = stage.manager->GetGeneration();
        stage.restFilterAt = stage.manager->GetSilenceProbe()->GetIdleGeneration();
        stage.restMidi = context.midiOutput;
        return false;
    }
    return true;
}

void CFilterChain::DropRestLists()
{
    restValid = false;
    restSkipsFirst = false;
    for (CBaseCoreDSPFilter* filter : restWatched)
        filter->SetIdleWatcher(nullptr);
    restWatched.clear();
    for (CFilterBypassManager* manager : restManagers)
        manager->SetWatcher(nullptr);
    restManagers.clear();
}

void CFilterChain::BuildRestLists(const CFilterProcessContext& context)
{
    // Within the room reserved at Init: no allocation.
    restOutside.clear();
    restCalls.clear();
    for (SOutsideCounter& watch : restOutsideCounters)
        watch = SOutsideCounter();
    for (size_t s = 1; s < stagePlan.size(); ++s)
    {
        SStagePlan& stage = stagePlan[s];
        if (stage.resting)
        {
            // Its generations as found: a change since cannot go unseen once the counter is on.
            CBaseCoreDSPFilter* filter = stage.manager->GetSilenceProbe();
            if (stage.manager->GetGeneration() != stage.restAt || filter->GetIdleGeneration() != stage.restFilterAt)
            {
                DropRestLists();
                return;
            }
            stage.manager->SetWatcher(&restWatchCounter);
            restManagers.push_back(stage.manager);
            filter->SetIdleWatcher(&restWatchCounter);
            restWatched.push_back(filter);
            restCalls.push_back(&stage);
        }
        else if (stage.dropped)
        {
            // Its generation as found: a change since cannot go unseen once the counter is on.
            if (stage.probe->GetIdleGeneration() != stage.droppedAt)
            {
                DropRestLists();
                return;
            }
            stage.probe->SetIdleWatcher(&restWatchCounter);
            restWatched.push_back(stage.probe);
            if (stage.outside && !WatchOutsideCounter(stage))
                restOutside.push_back(&stage);
        }
        else
            restCalls.push_back(&stage);
    }
    restOutsideListed = !restOutside.empty();
    restWatchAt = restWatchCounter;
    restListRequest = context.analysisRequested;
    restListMidi = context.midiOutput;
    restValid = true;
    restSkipsFirst = unreadFirst && !restCalls.empty() && restCalls.front() == &stagePlan[size_t(overwritingStage)];
}

bool CFilterChain::WatchOutsideCounter(const SStagePlan& stage)
{
    const std::atomic<uint64_t>* counter = stage.probe->GetOutsideIdleCounter();
    if (!counter)
        return false;
    SOutsideCounter* slot = nullptr;
    for (SOutsideCounter& watch : restOutsideCounters)
        if (watch.counter == counter || (watch.counter == &stillCounter && !slot))
        {
            slot = &watch;
            if (watch.counter == counter)
                break;
        }
    if (!slot)
        return false;
    // Read before the generation: a move after shows next block. A counter already watched
    // keeps the value read first.
    const uint64_t at = slot->counter == counter ? slot->at : counter->load(std::memory_order_acquire);
    if (stage.probe->GetOutsideIdleGeneration() != stage.droppedOutside)
        return false;
    slot->counter = counter;
    slot->at = at;
    return true;
}

void CFilterChain::ProcessStages(const CFilterProcessContext& context, int first)
{
    const int n = context.samplesCount;
    const int stages = GetItemsCount();
    const int planned = int(stagePlan.size());
    const bool views = maxChannelsCount != 0;
    // The views' counts as the stages leave them; both are at full width when the block
    // starts and again when it ends.
    int inCount = maxChannelsCount;
    int outCount = maxChannelsCount;
    // Counts within the views' width (the plan's are clamped at Init).
    auto showCounts = [&](int in, int out)
    {
        if (in != inCount)
            inputView.SetCountWithin(inCount = in);
        if (out != outCount)
            outputView.SetCountWithin(outCount = out);
    };
    // Every field a stage may see differently is set for each stage below.
    CFilterProcessContext stageContext = context;
    stageContext.variations = nullptr;
    SStagePlan live;
    for (int s = first; s < stages; ++s)
    {
        SStagePlan& stage = s < planned ? stagePlan[size_t(s)] : (live = LiveStage(s));
        if (context.variations)
            stageContext.variations = StageVariations(context, s);
        // From here on both views map the outputs (the output view since the block began).
        if (s == 1)
        {
            showCounts(inCount, maxChannelsCount);
            inputView.CopyFrom(outputView);
            inCount = inputView.GetCount();
        }
        // Nothing reached a dropped stage since it was found idle: it still is.
        if (stage.dropped)
        {
            if (!stageContext.variations && stage.StaysDropped(context.analysisRequested))
            {
                stage.probe->SkipIdleBlock(n);
                if (context.variations)
                    ClearScratchFlags();
                continue;
            }
            stage.dropped = false;
        }
        // From the second stage on a stage as wide in as out runs in place: one that reports
        // the block idle (no input change for it) is left out, as is an idle one without
        // outputs. It is asked with the views as it would run.
        if (stage.probe && (!views || stage.asksIdle) && !stageContext.variations)
        {
            if (views)
                showCounts(stage.inputs, stage.outputs);
            stageContext.inputs = views ? (stage.inPlace ? &outputView : &inputView) : context.outputs;
            stageContext.outputs = views ? &outputView : context.outputs;
            const uint64_t outside = stage.OutsideNow();
            if (stage.probe->IsIdleFor(stageContext))
            {
                stage.probe->SkipIdleBlock(n);
                stage.NoteIdle(outside, context.analysisRequested);
                if (context.variations)
                    ClearScratchFlags();
                continue;
            }
        }
        if (views)
        {
            showCounts(stage.inputs, stage.outputs);
            // From the second stage on both views map the same streams: a stage as wide in as
            // out gets one vector for both, so that it sees (and takes) the in-place case.
            stageContext.inputs = s >= 1 && stage.inPlace ? &outputView : &inputView;
            if (s == 0 && inputsAsGiven)
                stageContext.inputs = context.inputs;
            stageContext.outputs = &outputView;
        }
        else
        {
            stageContext.inputs = context.outputs;
            stageContext.outputs = context.outputs;
        }
        stage.item->Process(stageContext);
        if (context.variations)
            ClearScratchFlags();
        // From the second stage on (and throughout a silent block) both views map the same
        // streams: a channel the stage leaves alone already holds what it carries on.
        if (s >= 1 || sharedViews)
            continue;
        showCounts(maxChannelsCount, maxChannelsCount);
        CarryPastFirstStage(n);
    }
    showCounts(maxChannelsCount, maxChannelsCount);
}

void CFilterChain::Process(const CFilterProcessContext& context)
{
    // A block like the last steady one (see steadyOutputs) that reads its inputs as given:
    // nothing to prepare or map.
    if (steadyOutputs && context.outputs == steadyOutputs && context.samplesCount == steadyLength &&
        !context.variations && GetItemsCount() == plannedStages &&
        steadyOutputsCounted->GetGeneration() == steadyOutputsGeneration && SteadyInputsHold(context))
    {
        inputsAsGiven = true;
        RunStagePlan(context, true);
        inputsAsGiven = false;
        PollLatencies();
        outputProduced = true;
        return;
    }
    ProcessChanged(context);
}

void CFilterChain::ProcessChanged(const CFilterProcessContext& context)
{
    const int nIn = chainInputs;
    const int nOut = chainOutputs;
    steadyOutputs = nullptr;
    // Every stage planned at Init (none added since: the counts, the plan and the latencies
    // were all taken for plannedStages stages).
    const bool planned = GetItemsCount() == plannedStages;
    // Sized for a block of this length and nothing to silence: nothing to prepare.
    if (context.samplesCount < 0 || context.samplesCount != intermediateLength || processSilencedIntermediates > 0 ||
        !planned)
        PrepareIntermediateStreams(context.samplesCount, processSilencedIntermediates);
    // The first stage reads the inputs as given when they are exactly what it reads and no
    // channel carries on from them past it: the input view is first used from the second
    // stage on, as a copy of the output view.
    inputsAsGiven = planned && firstStageTakesInputs && context.inputs && context.inputs->GetCount() == nIn;
    if (maxChannelsCount != 0)
    {
        if (!inputsAsGiven)
            inputView.Map(context.inputs, nIn, intermediateStreams);
        outputView.Map(context.outputs, nOut, intermediateStreams);
    }
    sharedViews = false;
    if (maxChannelsCount != 0 && !context.variations && planned)
    {
        // Only the first stage's own path reads the inputs (firstStageTakesInputs needs a
        // stage); the outputs as mapped, before any stage runs.
        if (inputsAsGiven && processSilencedIntermediates == 0 && context.samplesCount >= 0 &&
            outputView.GetMappedCounted())
        {
            steadyOutputs = context.outputs;
            steadyOutputsCounted = outputView.GetMappedCounted();
            steadyOutputsGeneration = outputView.GetMappedGeneration();
            steadyLength = context.samplesCount;
            NoteSteadyInputs(context);
        }
        RunStagePlan(context, false);
    }
    else
    {
        // Stages may change state here unseen by the rest lists.
        DropRestLists();
        ProcessStages(context, 0);
    }
    inputsAsGiven = false;
    if (!polledStages.empty() || !planned)
        NotePolledLatencies();
    outputProduced = true;
}

void CFilterChain::NoteSteadyInputs(const CFilterProcessContext& context)
{
    if (context.inputs != classifiedInputs)
    {
        classifiedInputs = context.inputs;
        classifiedCounted = dynamic_cast<const CCountedEntriesGeneration*>(context.inputs);
        classifiedView = classifiedCounted ? nullptr : dynamic_cast<const CStreamView*>(context.inputs);
    }
    steadyInputs = context.inputs;
    steadyInputsCounted = classifiedCounted;
    steadyInputsGeneration = classifiedCounted ? classifiedCounted->GetGeneration() : 0;
    steadyInputsView = classifiedView;
}

bool CFilterChain::ProcessSilence(const CFilterProcessContext& context)
{
    steadyOutputs = nullptr;
    // Stages may change state here unseen by the rest lists.
    DropRestLists();
    const int n = context.samplesCount;
    const bool needsProcessing = NeedsProcessing(context);
    if (!needsProcessing || !context.outputs)
    {
        // The stages still take the block's parameter changes although no audio runs.
        if (context.variations)
        {
            if (const IConstFilterProperties* start = context.variations->GetStartProperties())
                UpdateInputs(*start);
            if (const IConstFilterProperties* end = context.variations->GetEndProperties())
                UpdateInputs(*end);
        }
        if (needsProcessing)
            return false; // nowhere to process into
        if (context.outputs)
            SilenceStreams(*context.outputs, n);
        return outputProduced;
    }

    const int nOut = chainOutputs;
    PrepareIntermediateStreams(n, silencedIntermediates);
    if (maxChannelsCount != 0)
    {
        // In place from the first stage on: whatever a silent stage leaves in the outputs is
        // what the stage after the first producing one reads.
        inputView.Map(context.outputs, nOut, intermediateStreams);
        outputView.Map(context.outputs, nOut, intermediateStreams);
    }

    sharedViews = true;
    outputProduced = false;
    int next = GetItemsCount();
    for (int s = 0; s < GetItemsCount(); ++s)
    {
        CFilterItem& item = GetItem(s);
        CFilterProcessContext stageContext = context;
        stageContext.variations = StageVariations(context, s);
        const int sOut = StageOutputsCount(s);
        if (maxChannelsCount != 0)
        {
            outputView.SetCount(sOut);
            stageContext.outputs = &outputView;
        }
        const bool produced = item.ProcessSilence(stageContext);
        outputView.SetCount(maxChannelsCount);
        if (context.variations)
            ClearScratchFlags();
        if (s == 0)
            for (int c = std::max(GetStageOutputsCount(0), 0); c < outputView.GetCount(); ++c)
                if (IAudioStream* stream = outputView.GetAt(c))
                    SilenceStream(*stream, n);
        if (produced)
        {
            outputProduced = true;
            if (sOut != 0)
            {
                next = s + 1;
                break;
            }
        }
    }
    ProcessStages(context, next);
    NotePolledLatencies();
    return outputProduced;
}

} // namespace Velmo::Audio::DSP
