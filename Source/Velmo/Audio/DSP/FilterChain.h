#pragma once

// The serial composite filter: its stages (the aggregate's items) run one after another on
// every block, each reading what the one before it wrote. The first stage reads the chain's
// inputs; every stage writes in place into the chain's output streams, and channels beyond
// the chain's own inputs or outputs live in buffers of the chain. A channel that a stage does
// not produce carries on unchanged to the next stage. MIDI is not routed between stages:
// every stage gets the chain's MIDI input and output.
//
// Threads: runs on the thread that processes it and takes no lock; Init, Process,
// ProcessSilence and UpdateInputs never overlap. Process allocates nothing while the sample
// count stays within the block size given at Init. Stages are added before Init; adding
// one requires a new Init. The channel counts of the chain and of every stage are read from
// their current I/O configurations once, at Init, and used for every block until the next.

#include "Velmo/Audio/DSP/AggregateFilter.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ChainStageRoles.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/EntriesGeneration.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/Core/Array.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Velmo::Audio::DSP
{

class CStreamPointerView;

class CFilterChain : public CAggregateFilter, public ILatencyAnnouncer
{
public:
    // Its latency changes only together with the count of announced changes.
    bool AnnouncesLatencyChanges() const override { return true; }
    // `reservedStages`: storage reserved for that many stages.
    explicit CFilterChain(int reservedStages);
    // The stage views are rebuilt by the next block.
    CFilterChain(const CFilterChain& source);
    CFilterChain& operator=(const CFilterChain&) = delete;
    ~CFilterChain() override;

    IFilter* Clone() const override;
    void Init(double sampleRate, const CFilterInitConfig& config) override;
    // Stage tails add up along the chain; a stage without outputs does not delay the stages
    // after it. -1 (endless) when any stage is endless.
    int GetTailSize() const override;
    // Sum of the stage latencies. Recomputed only after a change: a parameter update, an
    // announced latency change (LatencyChanges), or a stage that does not announce its
    // changes and whose latency after a block differs from the one it had before.
    int GetLatency() const override;
    void Process(const CFilterProcessContext& context) override;
    // Stages handle the silence one by one until one produces output; from there on the
    // remaining stages process normally, in place.
    bool ProcessSilence(const CFilterProcessContext& context) override;

    // First output channel of the stage that the stage does not produce itself: its output
    // count recorded at Init.
    virtual int GetStageOutputsCount(int stage) const;

    int GetMaxChannelsCount() const { return maxChannelsCount; }
    int GetIntermediateStreamsCount() const { return intermediateStreams.GetCount(); }
    const CDynamicAudioStream& GetIntermediateStream(int index) const { return intermediateStreams[index]; }

protected:
    void OnInputsUpdated(const IConstFilterProperties& inputs) override;

private:
    // Streams of other vectors, seen as one vector; narrowed and widened within the width
    // reserved at Init without allocating. Its generation moves whenever an entry changes (not
    // with the count).
    class CStreamView final : public virtual Containers::IVector<IAudioStream>, public CEntriesGeneration
    {
    public:
        int GetCount() const override { return count; }
        const IAudioStream* GetAt(int index) const override { return streams[index]; }
        IAudioStream* GetAt(int index) override { return streams[index]; }

        // Allocates; the view becomes empty.
        void Reserve(int width);
        void SetCount(int value) { count = value < 0 ? 0 : (value > width ? width : value); }
        // A count already within [0, width].
        void SetCountWithin(int value) { count = value; }
        int GetWidth() const { return width; }
        // Entry i < split: stream i of `first` (null beyond its count or without it);
        // entry split + j: intermediate stream j. The count becomes the full width. The
        // intermediate entries are written again only when the split changed since the last
        // call (the intermediate streams are sized at Init, after Reserve).
        void Map(Containers::IVector<IAudioStream>* first, int split,
                 TDynamicCollection<CDynamicAudioStream, IAudioStream>& rest);
        // The entries, count and split of a view of the same width. The entries are written
        // only when either view changed its entries since the last copy from that view.
        void CopyFrom(const CStreamView& source);

        // The vector last mapped first when it counts its changes (else null), and its
        // generation when mapped.
        const CCountedEntriesGeneration* GetMappedCounted() const { return mappedPointerView; }
        uint64_t GetMappedGeneration() const { return mappedFirstGeneration; }

    private:
        // Map past its check for an unchanged counted vector.
        void MapAgain(Containers::IVector<IAudioStream>* first, int split,
                      TDynamicCollection<CDynamicAudioStream, IAudioStream>& rest);
        void SetEntry(int index, IAudioStream* stream)
        {
            if (streams[index] != stream)
            {
                streams[index] = stream;
                Changed();
                copiedFrom = nullptr;
            }
        }

        Core::Array<IAudioStream*> streams;
        int width = 0;
        int count = 0;
        int mappedSplit = -1;
        // The vector last mapped first, as a vector counting its count and entries when it is
        // one, its generation then and this view's own after the mapping: while all three stay,
        // mapping it again changes nothing.
        const Containers::IVector<IAudioStream>* mappedFirst = nullptr;
        const CCountedEntriesGeneration* mappedPointerView = nullptr;
        uint64_t mappedFirstGeneration = 0;
        uint64_t mappedOwnGeneration = 0;
        // The view last copied and its generation then.
        const CStreamView* copiedFrom = nullptr;
        uint64_t copiedGeneration = 0;
    };

    // Sizes the buffers for n samples; the first `silenced` of them (all of them while stages
    // added since Init run) are made silent.
    void PrepareIntermediateStreams(int n, int silenced);
    // Runs stages from `first` on, in place, through the views (maximum channel count != 0)
    // or directly on the context's outputs.
    void ProcessStages(const CFilterProcessContext& context, int first);
    // ProcessStages for the steady case: a whole block from the first stage, through the
    // views, without variations, with every stage planned at Init. Same result, fewer
    // decisions per stage.
    // `viewsHeld`: the block follows a steady one (see steadyOutputs), so the input view
    // still holds the output view's entries.
    void RunStagePlan(const CFilterProcessContext& context, bool viewsHeld);
    // After the first stage of a block: the channels it does not produce carry on from the
    // input view into the output view (both at full width).
    void CarryPastFirstStage(int n);
    // The stage's share of the block's variations; null when nothing changed for it.
    const IConstFilterPropertiesVariations* StageVariations(const CFilterProcessContext& context, int stage);
    // The counts recorded at Init (read live for a stage added since).
    int StageInputsCount(int stage) const;
    int StageOutputsCount(int stage) const;
    // Records the chain's and every stage's current channel counts.
    void CacheChannelCounts();
    // After the block: a latency other than the one recorded, of a stage that does not
    // announce its changes, marks the sum stale and is announced.
    void PollLatencies();
    // PollLatencies, and after a block with stages added since Init a stale sum.
    void NotePolledLatencies();
    // Records which stages do not announce their latency changes, and every stage's latency.
    void CacheLatencySources();

    struct SStageCounts
    {
        int inputs = 0;
        int outputs = 0;
    };
    // What a block does with one stage, fixed at Init: the item, its idle probe (null: the
    // stage always runs), the view counts it is shown (within the views' width) and whether
    // it is as wide in as out. A probe whose idleness follows its inputs (steady) and that
    // reported a block idle is dropped: later blocks leave it out without asking until its
    // idle generation moves or a block brings it changes.
    struct SStagePlan
    {
        CFilterItem* item = nullptr;
        CBaseCoreDSPFilter* probe = nullptr;
        int inputs = 0;
        int outputs = 0;
        bool inPlace = false;
        // In place, or without outputs (it changes no stream either way): its probe is asked.
        bool asksIdle = false;
        bool steady = false;
        // Steady, and the filter's idleness also changes without a call on it.
        bool outside = false;
        // Steady, and the filter's idleness also follows the block's analysis request.
        bool request = false;
        bool dropped = false;
        // A dropped stage's filter already holds what SkipIdleBlock records of a sounding
        // block (nothing but its generations can change that): later blocks leave it alone.
        bool settled = false;
        uint32_t droppedAt = 0;
        uint64_t droppedOutside = 0;
        int droppedRequest = 0;
        // A dropped stage stays out while nothing has reached its filter since (the block's
        // analysis request included, for a filter that follows it).
        bool StaysDropped(int analysisRequested) const
        {
            return probe->GetIdleGeneration() == droppedAt &&
                   (!outside || probe->GetOutsideIdleGeneration() == droppedOutside) &&
                   (!request || analysisRequested == droppedRequest);
        }
        // The outside generation to keep when the filter is asked IsIdleFor (read before).
        uint64_t OutsideNow() const { return outside ? probe->GetOutsideIdleGeneration() : 0; }
        // The filter reported a block idle: a steady stage is dropped from then on.
        void NoteIdle(uint64_t outsideAtAsking, int analysisRequested)
        {
            dropped = steady;
            settled = false;
            droppedAt = probe->GetIdleGeneration();
            droppedOutside = outsideAtAsking;
            droppedRequest = analysisRequested;
        }
        // From the second stage on, in place: the stage's bypass manager, whose resting
        // blocks (see CFilterBypassManagerBase::RestedLastBlock) are left out the same way,
        // while the manager's and the filter's generations and the MIDI output stay.
        CFilterBypassManager* manager = nullptr;
        bool resting = false;
        uint32_t restAt = 0;
        uint32_t restFilterAt = 0;
        const MIDI::IMIDITarget* restMidi = nullptr;
    };
    SStagePlan LiveStage(int stage);
    // A stage from the second on that is neither dropped nor resting, as a block runs it:
    // asked when it may be idle, else processed. False when it became dropped or resting.
    bool RunLiveStage(SStagePlan& stage, const CFilterProcessContext& context, CFilterProcessContext& stageContext);

    // The stages from the second on at rest, as lists kept between blocks: the dropped stages'
    // filters, the resting stages' bypass managers and their filters move one shared counter
    // with their generations (SetIdleWatcher, SetWatcher), the dropped stages whose filters
    // also change from outside are watched through up to two outside counters (see
    // GetOutsideIdleCounter) or else listed, and so are, in stage order, the stages a block
    // still calls (resting ones only to record the block). Built after a block whose dropped stages
    // were all settled; used while the counter and the outside generations stay and blocks ask
    // for analysis and send MIDI as the one that built them; dropped when a stage changes state
    // or a block goes another way.
    [[gnu::always_inline]] bool RestHolds(const CFilterProcessContext& context) const
    {
        if (restWatchCounter != restWatchAt || context.analysisRequested != restListRequest ||
            context.midiOutput != restListMidi)
            return false;
        if (restOutsideCounters[0].counter->load(std::memory_order_acquire) != restOutsideCounters[0].at ||
            restOutsideCounters[1].counter->load(std::memory_order_acquire) != restOutsideCounters[1].at)
            return false;
        if (!restOutsideListed)
            return true;
        for (const SStagePlan* stage : restOutside)
            if (stage->probe->GetOutsideIdleGeneration() != stage->droppedOutside)
                return false;
        return true;
    }
    void BuildRestLists(const CFilterProcessContext& context);
    // From Init: a first stage that can take a block whose outputs nothing reads (no bypass
    // manager), and the stage after it whose filter overwrites every channel the first stage
    // writes and the later stages read (no bypass manager; -1: none). While the rest lists hold
    // with that stage the first one called, every stage between is left out: a block only lets
    // the first stage record itself (see IUnreadOutputsStage).
    void FindUnreadFirstStage();
    IUnreadOutputsStage* unreadFirst = nullptr;
    int overwritingStage = -1;
    // Set with the rest lists: their first call is the overwriting stage.
    bool restSkipsFirst = false;
    // Drops the lists and detaches the counter from the filters and managers.
    void DropRestLists();
    // The next stage sees the variations of its own parameters only.
    void ClearScratchFlags()
    {
        scratchVariations.GetStart().ClearDirtyFlags();
        scratchVariations.GetEnd().ClearDirtyFlags();
    }
    void BuildStagePlan();

    TDynamicCollection<CDynamicAudioStream, IAudioStream> intermediateStreams;
    // The length every intermediate stream was last sized to (-1: none since Init); only
    // PrepareIntermediateStreams resizes them.
    int intermediateLength = -1;
    CStreamView inputView;
    CStreamView outputView;
    std::vector<SStageCounts> stageCounts;
    // One entry per stage at Init; stages added since run from LiveStage.
    std::vector<SStagePlan> stagePlan;
    // The stage count at Init (-1 before).
    int plannedStages = -1;
    // The rest lists (reserved at Init).
    bool restValid = false;
    int restListRequest = 0;
    const MIDI::IMIDITarget* restListMidi = nullptr;
    uint32_t restWatchCounter = 0;
    uint32_t restWatchAt = 0;
    std::vector<CBaseCoreDSPFilter*> restWatched;
    std::vector<CFilterBypassManager*> restManagers;
    std::vector<const SStagePlan*> restOutside;
    bool restOutsideListed = false;
    // An outside counter and its value when the lists were built; unused ones read a counter
    // that never moves.
    struct SOutsideCounter
    {
        const std::atomic<uint64_t>* counter = &stillCounter;
        uint64_t at = 0;
    };
    static inline const std::atomic<uint64_t> stillCounter{0};
    SOutsideCounter restOutsideCounters[2];
    // Watches a dropped stage's filter through its outside counter when it has one and it
    // holds what it had when dropped; false when there is no room or no such counter.
    bool WatchOutsideCounter(const SStagePlan& stage);
    std::vector<SStagePlan*> restCalls;
    // The stages asked for their latency after each block (found at Init), with their filter
    // and latency as last seen.
    struct SPolledStage
    {
        const IFilter* filter = nullptr;
        int stage = 0;
        int latency = 0;
    };
    std::vector<SPolledStage> polledStages;
    // The stage count when they were found.
    int latencySources = 0;
    int chainInputs = 0;
    int chainOutputs = 0;
    int maxChannelsCount = 0;
    // From Init: the widest channel use after the first stage (the chain outputs included),
    // and how many leading intermediate streams a block silences.
    int carriedWidth = 0;
    int silencedIntermediates = 0;
    // The same for a block that runs the first stage's Process, which writes every output it
    // has: fewer when that stage produces every channel the later stages read.
    int processSilencedIntermediates = 0;
    // From Init: the channels a block carries past the first stage, [carryBegin, carryEnd).
    int carryBegin = 0;
    int carryEnd = 0;
    mutable int cachedLatency = 0;
    mutable bool latencyDirty = true;
    // LatencyChanges::Count() when cachedLatency was computed.
    mutable uint64_t latencyChanges = 0;
    // The input and output views map the same streams for the whole block.
    bool sharedViews = false;
    // From Init: the first stage reads exactly the chain's inputs and carries no channel on
    // from them; and, for the block running, whether it reads them as given (no input view).
    bool firstStageTakesInputs = false;
    bool inputsAsGiven = false;
    // The outputs of the last block that ran through the stage plan with the inputs as given
    // and nothing to silence, when they count their changes (else null), with their generation
    // when mapped and the block's length. A block with the same outputs, unchanged, of that
    // length, without variations and with every stage planned finds the views and the
    // intermediate streams as that block left them. Cleared by Init and every other block.
    const Containers::IVector<IAudioStream>* steadyOutputs = nullptr;
    const CCountedEntriesGeneration* steadyOutputsCounted = nullptr;
    uint64_t steadyOutputsGeneration = 0;
    int steadyLength = -1;
    // That block's inputs, whose count is then known without a call while they are the same
    // vector counting its changes and unchanged, or another chain's view.
    const Containers::IVector<IAudioStream>* steadyInputs = nullptr;
    const CCountedEntriesGeneration* steadyInputsCounted = nullptr;
    uint64_t steadyInputsGeneration = 0;
    const CStreamView* steadyInputsView = nullptr;
    // The last inputs vector classified, and what it is.
    const Containers::IVector<IAudioStream>* classifiedInputs = nullptr;
    const CCountedEntriesGeneration* classifiedCounted = nullptr;
    const CStreamView* classifiedView = nullptr;
    // The steady block's inputs still count the chain's inputs.
    bool SteadyInputsHold(const CFilterProcessContext& context) const
    {
        if (!context.inputs)
            return false;
        if (context.inputs == steadyInputs)
        {
            if (steadyInputsCounted && steadyInputsCounted->GetGeneration() == steadyInputsGeneration)
                return true;
            if (steadyInputsView)
                return steadyInputsView->GetCount() == chainInputs;
        }
        return context.inputs->GetCount() == chainInputs;
    }
    void NoteSteadyInputs(const CFilterProcessContext& context);
    // Process for a block unlike the last steady one.
    [[gnu::noinline]] void ProcessChanged(const CFilterProcessContext& context);
};

} // namespace Velmo::Audio::DSP
