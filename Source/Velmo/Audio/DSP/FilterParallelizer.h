#pragma once

// The parallel composite filter: every item (branch) receives the same input block; the
// branch outputs are delayed to the latency of the slowest branch and summed into the
// parallelizer's outputs. One item may be the summing filter: it then receives each branch
// output in turn (after one empty-context announcement per block) and accumulates it into
// the sum by rules of its own.
//
// Threads: runs on the thread that processes it and takes no lock; Init, Process,
// ProcessSilence, UpdateInputs and SetActiveBranchCount never overlap. Items are added before
// Init; buffers, views and branch commands are built there, so a block allocates nothing
// while its sample count stays within the block size given at Init. The items' channel
// counts are taken at Init too: an item's I/O configuration changes only with an Init.
//
// Copy policy: Clone copies the items and settings; commands and buffers are rebuilt by Init.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AggregateFilter.h"
#include "Velmo/Audio/DSP/AudioDelayLines.h"
#include "Velmo/Audio/DSP/DelayLinesGrowth.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/EmptyStreams.h"
#include "Velmo/Audio/DSP/EntriesGeneration.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/Core/Command.h"

namespace Velmo::Audio::DSP
{

using AudioStreamCollection = TDynamicCollection<CDynamicAudioStream, IAudioStream>;

// Pointers to streams of other vectors, seen as one vector. Storage is reserved up front;
// setting entries within it never allocates. Null entries are allowed. Its generation moves
// whenever the count or an entry changes.
class CStreamPointerView : public virtual Containers::IVector<IAudioStream>, public CCountedEntriesGeneration
{
public:
    int GetCount() const override { return count; }
    const IAudioStream* GetAt(int index) const override { return streams[size_t(index)]; }
    IAudioStream* GetAt(int index) override { return streams[size_t(index)]; }

    // Allocates; the view becomes empty.
    void Reserve(int width);
    int GetWidth() const { return int(streams.size()); }
    // Clamped to the reserved width.
    void SetCount(int value)
    {
        const int clamped = std::clamp(value, 0, GetWidth());
        if (clamped != count)
        {
            count = clamped;
            Changed();
        }
    }
    void Set(int index, IAudioStream* stream)
    {
        if (streams[size_t(index)] != stream)
        {
            streams[size_t(index)] = stream;
            Changed();
        }
    }

private:
    std::vector<IAudioStream*> streams;
    int count = 0;
};

// A summing filter that takes all of a block's branch outputs in one call, doing what the
// empty context and one Process call per branch would (in branch order, without variations).
// A parallelizer that sums straight into its outputs uses it when the summing item has no
// bypass manager, the block carries no variations, and every running branch is audible and
// hands on an output exactly as wide as the summing filter's input. `sumsCount` is
// sums.GetCount(), which the caller has already read.
class IBlockSummingFilter
{
public:
    virtual void SumBlock(Containers::IVector<IAudioStream>* const* branches, int count, int samplesCount,
                          Containers::IVector<IAudioStream>& sums, int sumsCount) = 0;

protected:
    ~IBlockSummingFilter() = default;
};

class CFilterParallelizer : public CAggregateFilter, public ILatencyAnnouncer
{
public:
    // Its latency changes only together with the count of announced changes.
    bool AnnouncesLatencyChanges() const override { return true; }
    // Runs one branch for the current block into its own output buffers and aligns it to the
    // target latency. It touches only its item, its buffers, its scratch variations and its
    // delay line, and only reads the context, so commands of different branches may run
    // concurrently.
    class CFilterProcessCommand : public virtual Core::ICommand
    {
    public:
        CFilterProcessCommand(CFilterItem& item, CFilterPropertiesVariations& variations,
                              AudioStreamCollection& outputBuffers);
        CFilterProcessCommand(const CFilterProcessCommand&) = delete;
        CFilterProcessCommand& operator=(const CFilterProcessCommand&) = delete;

        void Execute() final;
        // Runs the branch filter alone when the branch is at rest for the block (see atRest),
        // given the block's input count and LatencyChanges::CountWithSets(); false (nothing done)
        // otherwise. `branch` is a copy of the block, its outputs the caller's to overwrite
        // (one copy serves every branch of the block).
        [[gnu::always_inline]] bool RunAtRest(CFilterProcessContext& branch, int inputsCount, uint64_t changes)
        {
            IFilter* filter = item.GetFilter();
            if (!(atRest && active && producedOutput && branch.inputs == restInputs &&
                  branch.samplesCount == preparedLength && filter == restFilter && targetLatency == appliedTarget &&
                  inputsCount == restInputsCount && changes == latencyChangesSeen && !branch.variations))
                return false;
            branch.outputs = &outputView;
            // The branch's latency is known here: a switched-on bypass manager need not ask it.
            CFilterBypassManager* manager = item.GetBypassManager();
            if (!manager)
                filter->Process(branch);
            else if (!manager->ProcessSteady(branch, filter, filterLatency))
                manager->Process(branch);
            return true;
        }

        const Containers::IVector<IAudioStream>& GetOutputView() const { return outputView; }
        Containers::IVector<IAudioStream>& GetOutputView() { return outputView; }

        CFilterItem& item;
        CAudioDelayLines latencyDelay;
        CFilterPropertiesVariations& variations;
        AudioStreamCollection& outputBuffers;
        CStreamPointerView inputView;
        CStreamPointerView outputView;
        int targetLatency = 0;
        // What the delays of latencyDelay were last set from (-1: set them again, as after
        // the rings were sized).
        int appliedTarget = -1;
        int appliedFilterLatency = -1;
        int appliedOutputs = -1;
        // Every delay applied is 0; and the last block ran through the lines with them so.
        bool zeroDelays = false;
        bool delayPassesThrough = false;
        // The branch filter's channel counts in its current I/O configuration, taken at Init.
        int filterInputs = 0;
        int filterOutputs = 0;
        // The block length the output view and buffers were last set up for (-1: set them up
        // again, as after Init), and the counts found then.
        int preparedLength = -1;
        int preparedInputs = 0;
        int preparedOutputs = 0;
        // From Init: the branch filter is a chain or parallelizer, whose latency moves only
        // with the count of announced changes (LatencyChanges); its latency as last read, and
        // the count then.
        bool latencyFollowsCount = false;
        bool filterLatencyKnown = false;
        int filterLatency = 0;
        uint64_t latencyChangesSeen = 0;
        const CFilterProcessContext* context = nullptr;
        bool producedOutput = false;
        bool active = true;

    private:
        // The last block ran the whole way with its inputs handed on as given, no property
        // changes, a latency following the count of announcements and delays passing through:
        // a block finding the same inputs (vector and count), filter, length, target latency
        // and count runs the branch filter alone.
        bool atRest = false;
        const Containers::IVector<IAudioStream>* restInputs = nullptr;
        int restInputsCount = -1;
        const IFilter* restFilter = nullptr;

        // Pads the input view beyond the context's inputs.
        CEmptyStreams silentInputs{0, 0};
    };

    // `reservedItems`: storage reserved for that many items.
    explicit CFilterParallelizer(int reservedItems);
    CFilterParallelizer(const CFilterParallelizer& source);
    CFilterParallelizer& operator=(const CFilterParallelizer&) = delete;
    ~CFilterParallelizer() override;

    // Adds the item that sums the branch outputs; returns its index.
    int AddSummingFilter(IFilter* filter, bool owned);
    int GetSummingFilterIndex() const { return summingFilterIndex; }
    // Declares that the summing filter silences the outputs it is given (as many as its own
    // output count) when it receives the first branch of a block, so that the block need not
    // silence them before.
    void SetSummingClearsOutputs(bool value)
    {
        summingClearsOutputs = value;
        steady = false;
    }
    // Branches with an index below n are processed; -1 makes every item active. Branches
    // switched off are reset so that they restart clean. Values below -1 are ignored.
    void SetActiveBranchCount(int n);
    int GetActiveBranchCount() const { return activeBranchCount; }
    int GetMaxChannelsCount() const { return maxChannelsCount; }
    // Null for the summing filter, an unknown index, or before Init.
    CFilterProcessCommand* GetBranchCommand(int index) const;

    // IFilter
    IFilter* Clone() const override;
    void Init(double sampleRate, const CFilterInitConfig& config) override;
    int GetTailSize() const override;
    // The branches' aligned latency plus the summing filter's. Recomputed only after a change:
    // Init, a parameter update, grown delay rings, an announced latency change
    // (LatencyChanges), or an item that does not announce its changes and whose latency after
    // a block differs from the one it had before.
    int GetLatency() const override;
    void Process(const CFilterProcessContext& context) override;
    bool ProcessSilence(const CFilterProcessContext& context) override;
    bool KeepsTailWhenBypassed() const override;

protected:
    // Process's body, for a deriving class's Process to hand the block on to.
    void RunProcess(const CFilterProcessContext& context);
    // The same for a caller that has just found MayRunBranchesInParallel false for this block:
    // one call holding the whole-block path, which the caller's Process hands the block to last.
    void RunProcessInSequence(const CFilterProcessContext& context);
    void OnInputsUpdated(const IConstFilterProperties& inputs) override;
    virtual CFilterProcessCommand* CreateBranchCommand(int itemIndex);
    // True when the branches of the current block have already run.
    virtual bool RunBranchesInParallel() { return false; }
    // Whether RunBranchesInParallel may run the branches (every command, switched off or not).
    virtual bool MayRunBranchesInParallel() const { return false; }
    // Not a branch bypassed at rest (inline: asked of every branch every block).
    bool IsBranchAudible(int itemIndex) const
    {
        const CFilterBypassManager* manager = GetItem(itemIndex).GetBypassManager();
        return !(manager && manager->IsFullyBypassed());
    }

    // Items with an index below this count are processed.
    int EffectiveActiveCount() const
    {
        const int items = GetItemsCount();
        return activeBranchCount < 0 ? items : std::min(activeBranchCount, items);
    }
    bool IsBranch(int index) const { return index != summingFilterIndex; }

    std::vector<std::unique_ptr<CFilterProcessCommand>> commands;
    AudioStreamCollection workStreams;
    // The length every work stream was last sized to (-1: since Init, none): only the branches
    // resize them, always to the block's length, so a block of the same length skips the pass.
    int workStreamsLength = -1;
    AudioStreamCollection sumStreams;

private:
    // Process and ProcessSilence share everything but the silent-input details.
    void RunBlock(const CFilterProcessContext& context, bool silent);
    void KeepSteadyWay(int running, int target);
    // Hands the branch's output to the summing filter (or adds it) into `sums`.
    void SumBranch(const CFilterProcessContext& context, int index, bool silent,
                   Containers::IVector<IAudioStream>& sums);
    bool ProcessSilentBlock(const CFilterProcessContext& context);
    int LargestBranchLatency() const;
    // Brings largestBranch and cachedLatency up to date when a change is due.
    void RefreshLatency() const
    {
        if (latencyDirty || LatencyChanges::CountWithSets() != latencyChanges)
            RecomputeLatency();
    }
    void RecomputeLatency() const;
    // The latency the branches are aligned to: the largest branch latency, but no more than
    // the delay rings hold. The rings are made with room beyond the latency they must apply;
    // a branch latency that outgrows the room is applied (and reported) once the rings have
    // grown: at the next block when it was set outside processing on a branch whose set
    // latency is watched, else once the background worker has built them.
    int AppliedLatency() const
    {
        RefreshLatency();
        return std::min(largestBranch, delayCapacity);
    }
    // Records which items do not announce their latency changes, and their latencies.
    void CacheLatencySources();
    // After a block: an item that does not announce its changes and whose latency differs
    // from the recorded one marks the latency stale and is announced.
    void NotePolledLatencies();
    // After a block: a latency set on an item since the last block is announced for whoever
    // holds this parallelizer (an item switched off never announces its own).
    void AnnounceSetLatencies()
    {
        if (const uint64_t sets = LatencyChanges::SetCount(); sets != setsAnnounced)
        {
            setsAnnounced = sets;
            LatencyChanges::Announce();
        }
    }
    // The smallest ring of any command; recorded wherever the rings are sized.
    void NoteDelayCapacity();
    // Grows every branch's delay rings to the largest branch latency. Allocates: between
    // blocks only.
    void FitDelayCapacity();
    // At a block's start, when a branch latency outgrew the rings (and their room): swaps in
    // grown rings made ready (by the thread that set the latency, or the background worker),
    // or asks the worker for them and leaves the block at the applied latency. Allocates
    // nothing and never waits.
    void GrowDelayLines();
    // From Init to the next Init or the end: the set latencies of the branches held for good
    // tell `growth` of each change, so that a latency set outside processing has its rings
    // built before the next block.
    void WatchBranchLatencies();
    void UnwatchBranchLatencies();

    // A block like the last one runs its branches and hands them to the whole-block summing
    // filter without the per-block decisions, when the last block took that way with no
    // decision left open: no property changes, summed straight into the outputs (no more of
    // them than the summing filter clears), every running branch audible and as wide as the
    // summing filter's input, and no item polled for its latency. It holds while the latency
    // the branches are aligned to, the active count, the summing item and the pool's say stay
    // (the branch commands follow the block length and inputs themselves).
    bool RunSteadyBlock(const CFilterProcessContext& context, bool mayRunInParallel);
    // The summing filter's empty-context announcement of a new block.
    void AnnounceBlock(bool silent);
    bool steady = false;
    int steadyActiveCount = 0;
    int steadyTarget = 0;
    int steadyCount = 0;
    // The running branches' commands, in order (room for every command, from Init).
    std::vector<CFilterProcessCommand*> steadyCommands;

    int summingFilterIndex = -1;
    // From Init: the summing filter when it takes whole blocks, and room for one block's
    // branch outputs.
    IBlockSummingFilter* blockSumming = nullptr;
    const IFilter* blockSummingFilter = nullptr;
    std::vector<Containers::IVector<IAudioStream>*> blockBranches;
    // From Init: every branch command writes buffers of its own (not the shared work streams).
    bool ownBranchBuffers = false;
    // The running branch count the last block prepared its commands for (-1: none since Init).
    int preparedRunning = -1;
    // Input and output counts of the summing filter's current I/O configuration, taken at Init.
    int summingInputs = 0;
    int summingOutputs = 0;
    bool summingClearsOutputs = false;
    int maxChannelsCount = 0;
    int activeBranchCount = -1;
    // Longest delay every branch's rings can apply (no limit before Init).
    int delayCapacity = INT_MAX;
    // The largest branch latency exceeds delayCapacity: the rings are to grow off the audio
    // thread, through `growth` (made at Init).
    mutable bool growthDue = false;
    std::unique_ptr<CDelayLinesGrowth> growth;
    struct SWatchedLatency
    {
        const IFilter* filter;
        CSetLatency* latency;
    };
    std::vector<SWatchedLatency> watchedLatencies;
    mutable int cachedLatency = 0;
    mutable int largestBranch = 0;
    mutable bool latencyDirty = true;
    // LatencyChanges::CountWithSets() when cachedLatency was computed.
    mutable uint64_t latencyChanges = 0;
    // LatencyChanges::SetCount() after the last block.
    uint64_t setsAnnounced = 0;
    // Items asked for their latency after each block, and their latencies as last seen.
    std::vector<int> polledItems;
    std::vector<int> polledLatencies;
    // Inside Process or ProcessSilence (on the audio thread): nothing may allocate.
    bool inBlock = false;
    CStreamPointerView summingInputView;
    // Silent padding of a narrow branch output, and the sink of an inaudible branch's sum:
    // sized per use, never allocating.
    CEmptyStreams summingPadding{0, 0};
    CEmptyStreams discardedSums{0, 0};
};

} // namespace Velmo::Audio::DSP
