#pragma once

// The base of every built-in effect. It implements the whole IFilter contract once: the
// eleven descriptor collections, tail and latency, Init with its channel clamping and
// defaults, the rule deciding when a silent block must still be processed, and the counters
// behind it. An effect fills its collections in its constructor and overrides the hooks it
// needs (at least ProcessBlock), plus Clone, GetProductInfo and GetProcessInfo.
//
// Threads: as IFilter. Process, ProcessSilence, NeedsProcessing and the hooks they call run
// on the thread processing the filter and allocate nothing; the base holds no lock.

#include <atomic>
#include <cstdint>
#include <limits>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"

namespace Velmo::Audio::DSP
{

class CBaseCoreDSPFilter : public virtual IFilter, public ILatencyAnnouncer
{
public:
    using ParamInfoCollection = TDynamicCollection<DataModel::Objects::CParamInfo, DataModel::Objects::IConstParamInfo>;
    using StringInfoCollection =
        TDynamicCollection<DataModel::Objects::CStringInfo, DataModel::Objects::IConstStringInfo>;
    using CurveInfoCollection = TDynamicCollection<DataModel::Objects::CCurveInfo, DataModel::Objects::IConstCurveInfo>;
    using SurfaceInfoCollection =
        TDynamicCollection<DataModel::Objects::CSurfaceInfo, DataModel::Objects::IConstSurfaceInfo>;
    using CustomPropertyInfoCollection =
        TDynamicCollection<DataModel::Objects::CCustomPropertyInfo, DataModel::Objects::IConstCustomPropertyInfo>;

    CBaseCoreDSPFilter() = default;
    // Copies the configuration, the counters and every descriptor (used by the effects'
    // copy constructors, which Clone calls).
    CBaseCoreDSPFilter(const CBaseCoreDSPFilter& source) = default;
    CBaseCoreDSPFilter& operator=(const CBaseCoreDSPFilter&) = delete;
    ~CBaseCoreDSPFilter() override = default;

    void Init(double sampleRate, const CFilterInitConfig& config) override;
    void Uninit() override {}

    const ParamInfos& GetInputParamInfos() const override { return inputParamInfos; }
    const StringInfos& GetInputStringInfos() const override { return inputStringInfos; }
    const CurveInfos& GetInputCurveInfos() const override { return inputCurveInfos; }
    const SurfaceInfos& GetInputSurfaceInfos() const override { return inputSurfaceInfos; }
    const CustomPropertyInfos& GetInputCustomPropertyInfos() const override { return inputCustomPropertyInfos; }
    // Passes the param values to OnInputParamsChanged when any param flag is set; the other
    // kinds are left to effects that have them.
    void UpdateInputs(const IConstFilterProperties& properties) override;

    // The alternative chosen at Init when it exists, else the main configuration.
    const IIOConfiguration& GetCurrentIOConfiguration() const override;
    int GetTailSize() const override { return tailSize; }
    int GetLatency() const override { return latency; }
    // True when every change of the reported latency shows in `latency`: the change is then
    // counted as it is set (LatencyChanges::NoteSet) and announced (LatencyChanges) after the
    // block that made or followed it. A class that
    // reports its latency otherwise answers false, or true when it announces its changes
    // itself.
    bool AnnouncesLatencyChanges() const override { return true; }
    CSetLatency* GetSetLatency() override { return &latency; }

    // True while a tail is playing out after processed audio, for effects that produce
    // output without input, and when waiting MIDI passes through.
    bool NeedsProcessing(const CFilterProcessContext& context) const override;
    void Process(const CFilterProcessContext& context) override;
    // Processes the block as silence only when NeedsProcessing says so; otherwise applies the
    // block's input changes, lets the effect skip the samples and marks the outputs silent.
    bool ProcessSilence(const CFilterProcessContext& context) override;
    void ResetDSP() override
    {
        NoteIdleStateChanged();
        Reset();
    }

    // Asked by a chain for a block without input changes whose inputs and outputs are one
    // vector (in place), or that has no outputs: true when Process would leave the streams,
    // the MIDI output, the latency and every state that shows later as they are, so the
    // chain may leave the stage out and call SkipIdleBlock instead. Asked on the processing
    // thread, per block.
    virtual bool IsIdleFor(const CFilterProcessContext& context) const { return false; }
    // True when IsIdleFor ignores its context and its answer changes only through calls on
    // this filter that GetIdleGeneration counts: a chain that found the filter idle may then
    // leave it out of later blocks without asking again until the count moves.
    virtual bool IdleFollowsInputs() const { return false; }
    // As IdleFollowsInputs, except that the answer also follows the context's
    // analysisRequested: a chain that found the filter idle leaves it out while the idle
    // generation stays and blocks ask for analysis as the one that found it idle did.
    virtual bool IdleFollowsRequest() const { return false; }
    // For a filter whose idleness follows its inputs and also changes without a call on it
    // (HasOutsideIdleChanges): a value that moves whenever such a change may have come. A
    // chain reads it before asking IsIdleFor and, while it dropped the filter, every block.
    virtual uint64_t GetOutsideIdleGeneration() const { return 0; }
    bool HasOutsideIdleChanges() const { return outsideIdleChanges; }
    // For such a filter, a counter (null: none) that any thread moves whenever the outside
    // generation may move away from a value it answered twice: a caller that read the counter,
    // then found the generation as it was when it left the filter out, may watch the counter
    // alone from then on. Not copied with the filter.
    const std::atomic<uint64_t>* GetOutsideIdleCounter() const { return outsideIdleCounter.counter; }
    // Moves with every call that may change what IsIdleFor answers: Init, UpdateInputs,
    // ResetDSP, SetBypass, Process, ProcessSilence (SkipIdleBlock and SkipIdleSilence leave it).
    // A filter whose idleness changes otherwise calls NoteIdleStateChanged.
    uint32_t GetIdleGeneration() const { return idleGeneration; }
    // A counter moved together with the idle generation (null: none), for a caller that
    // watches many filters per block with one comparison. Not copied with the filter; the
    // caller clears it before the counter goes away.
    void SetIdleWatcher(uint32_t* counter) { idleWatcher.counter = counter ? counter : &idleWatcher.spare; }
    // What Process records of a block even when it changes nothing else.
    void SkipIdleBlock(int samplesCount)
    {
        samplesSinceInput = 0;
        processingSilence = false;
        if (samplesCount > 0)
            hasProcessedAudio = true;
    }
    // Asked by a bypass manager holding the filter bypassed at rest, for a block without
    // input changes: true when ProcessSilence would only silence the outputs it is given and
    // return false, so the manager may leave it out and call SkipIdleSilence instead.
    virtual bool IsIdleOnSilence() const { return false; }
    // What ProcessSilence records of a block it was not called for.
    void SkipIdleSilence(int samplesCount)
    {
        processingSilence = true;
        if (samplesCount > 0 && samplesSinceInput < std::numeric_limits<int64_t>::max() - samplesCount)
            samplesSinceInput += samplesCount;
    }

    bool HandlesBypass() const override { return false; }
    void SetBypass(bool value) override
    {
        NoteIdleStateChanged();
        bypassed = value;
    }
    bool KeepsTailWhenBypassed() const override { return false; }
    bool PassesMIDIWhenBypassed() const override { return false; }

    Serialization::ISerializable* GetDSPState() override { return nullptr; }
    void SaveDSPState() override {}
    void RestoreDSPState() override {}
    void* ReservedOperation1() override { return nullptr; }

    void UpdateOutputParams() override;
    void UpdateOutputObjects() override {}

    const ParamInfos& GetOutputParamInfos() const override { return outputParamInfos; }
    const OutputParamValues& GetOutputParamValues() const override;
    const ParamInfos& GetSecondaryOutputParamInfos() const override { return secondaryOutputParamInfos; }
    const OutputParamValues& GetSecondaryOutputParamValues() const override;
    const StringInfos& GetOutputStringInfos() const override { return outputStringInfos; }
    const OutputStringValues& GetOutputStringValues() const override;
    DirtyFlags& GetOutputStringDirtyFlags() const override;
    const CurveInfos& GetOutputCurveInfos() const override { return outputCurveInfos; }
    const OutputCurves& GetOutputCurves() const override;
    DirtyFlags& GetOutputCurveDirtyFlags() const override;
    const SurfaceInfos& GetOutputSurfaceInfos() const override { return outputSurfaceInfos; }
    const OutputSurfaces& GetOutputSurfaces() const override;
    DirtyFlags& GetOutputSurfaceDirtyFlags() const override;
    const CustomPropertyInfos& GetOutputCustomPropertyInfos() const override { return outputCustomPropertyInfos; }
    const OutputCustomPropertyValues& GetOutputCustomPropertyValues() const override;
    DirtyFlags& GetOutputCustomPropertyDirtyFlags() const override;

    int ReservedOperation2() const override { return 0; }
    int ReservedOperation3() const override { return -1; }

protected:
    // Core hooks, in the order of this class's own table.

    // Every input param value, by index; called when any param changed.
    virtual void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) {}
    // Brings the state to where samplesCount samples of silence would leave it.
    virtual void SkipSamples(int samplesCount) {}
    virtual void ComputeOutputParams() {}
    virtual void ComputeOutputObjects() {}
    virtual int GetCurrentIOConfigurationIndex() const { return ioConfigurationIndex; }
    // During ProcessBlock: whether the block came through ProcessSilence.
    virtual bool IsProcessingSilence() const { return processingSilence; }
    // Sizes buffers and frame processors for sampleRate, inputsCount and outputsCount.
    virtual void InitCore() {}
    virtual void OnInit(const CFilterInitConfig& config, bool changed) { InitCore(); }
    // Clears filter memories, delay lines, envelopes and meters.
    virtual void Reset() {}
    virtual void ProcessBlock(const CFilterProcessContext& context) {}
    virtual bool ProducesOutputWithoutInput() const { return false; }
    virtual bool PassesMIDIThrough() const { return false; }
    // Called before ProcessBlock. This one does nothing and notes that it is not overridden,
    // so that later blocks leave the call out; an override need not call it.
    virtual void PreProcess(AudioStreamVector& inputs, AudioStreamVector& outputs, int samplesCount,
                            const IConstFilterPropertiesVariations* variations)
    {
        preProcessIsEmpty = true;
    }

    void NoteIdleStateChanged()
    {
        ++idleGeneration;
        ++*idleWatcher.counter;
    }
    // What Process records of a block before and after ProcessBlock, for a filter that also
    // takes blocks through a call of its own (one without variations, and a filter that does
    // not override PreProcess).
    void NoteDirectBlockStart(int samplesCount)
    {
        NoteIdleStateChanged();
        samplesSinceInput = 0;
        processingSilence = false;
        if (samplesCount > 0)
            hasProcessedAudio = true;
    }
    void NoteDirectBlockEnd() { NoteLatency(); }
    // What NoteDirectBlockStart(-1) followed by `count` calls of NoteDirectBlockStart(samplesCount)
    // record, at once (the idle generation and watcher move by as much).
    void NoteDirectBlockStarts(int count, int samplesCount)
    {
        idleGeneration += uint32_t(count + 1);
        *idleWatcher.counter += uint32_t(count + 1);
        samplesSinceInput = 0;
        processingSilence = false;
        if (count > 0 && samplesCount > 0)
            hasProcessedAudio = true;
    }
    // Set by a filter that overrides GetOutsideIdleGeneration.
    bool outsideIdleChanges = false;
    // Set by such a filter (in every constructor) that has a counter for GetOutsideIdleCounter.
    void SetOutsideIdleCounter(const std::atomic<uint64_t>* counter) { outsideIdleCounter.counter = counter; }

    // Constructor helpers: replace a collection by copies of the given descriptors.
    void AddInputParams(const ParamInfos& infos) { CopyInfos(inputParamInfos, infos); }
    void AddOutputParams(const ParamInfos& infos) { CopyInfos(outputParamInfos, infos); }
    void AddOutputStrings(const StringInfos& infos) { CopyInfos(outputStringInfos, infos); }
    void AddOutputCurves(const CurveInfos& infos) { CopyInfos(outputCurveInfos, infos); }

    double sampleRate = 0.0;
    int tailSize = 0;
    CSetLatency latency;
    bool bypassed = false;
    int inputsCount = 0;
    int outputsCount = 0;

    ParamInfoCollection inputParamInfos;
    StringInfoCollection inputStringInfos;
    CurveInfoCollection inputCurveInfos;
    SurfaceInfoCollection inputSurfaceInfos;
    CustomPropertyInfoCollection inputCustomPropertyInfos;
    ParamInfoCollection outputParamInfos;
    ParamInfoCollection secondaryOutputParamInfos;
    StringInfoCollection outputStringInfos;
    CurveInfoCollection outputCurveInfos;
    SurfaceInfoCollection outputSurfaceInfos;
    CustomPropertyInfoCollection outputCustomPropertyInfos;

    int64_t samplesSinceInput = 0;
    bool processingSilence = false;
    bool hasProcessedAudio = false;
    int ioConfigurationIndex = -1;
    int maxBlockSize = 0;

private:
    // After a block: announces a `latency` other than the one last announced.
    void NoteLatency()
    {
        if (latency != announcedLatency)
        {
            announcedLatency = latency;
            LatencyChanges::Announce();
        }
    }

    int announcedLatency = 0;
    uint32_t idleGeneration = 0;
    // Moves its own spare while no one watches (one store either way, no test).
    struct SIdleWatcher
    {
        SIdleWatcher() = default;
        SIdleWatcher(const SIdleWatcher&) {}
        SIdleWatcher& operator=(const SIdleWatcher&) = delete;
        uint32_t spare = 0;
        uint32_t* counter = &spare;
    } idleWatcher;
    struct SOutsideIdleCounter
    {
        SOutsideIdleCounter() = default;
        SOutsideIdleCounter(const SOutsideIdleCounter&) {}
        SOutsideIdleCounter& operator=(const SOutsideIdleCounter&) = delete;
        const std::atomic<uint64_t>* counter = nullptr;
    } outsideIdleCounter;
    // Set by the base PreProcess: the filter does not override it.
    bool preProcessIsEmpty = false;

    template <class Collection, class Infos>
    static void CopyInfos(Collection& collection, const Infos& infos)
    {
        const int count = infos.GetCount();
        collection.Resize(count);
        for (int i = 0; i < count; ++i)
            if (const auto* info = infos.GetAt(i))
                collection[i].CopyFrom(info);
    }
};

} // namespace Velmo::Audio::DSP
