/*
 * Runs the block lifecycle that effects plug their hooks into. Init settles the channel counts and
 * configuration, lets the effect size itself, optionally applies default inputs and clears the
 * signal state. After that, each block arrives through Process or ProcessSilence, which share the
 * samplesSinceInput and hasProcessedAudio counters: Process restarts the count, ProcessSilence
 * advances it, and NeedsProcessing reads it to decide whether a silent block still has a tail to
 * play. Output getters that an effect does not override answer with shared static empty
 * collections.
 */
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"

#include <algorithm>
#include <limits>

#include "Velmo/Audio/DSP/EmptyStreams.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/Dirty.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"

namespace Velmo::Audio::DSP
{

namespace
{
// Output values of a filter that has none of a kind. Element access is never legal on an
// empty vector; the placeholder only keeps a faulty caller from dereferencing null.
template <class T>
class TEmptyValueVector : public Containers::IConstValueVector<T>
{
public:
    explicit TEmptyValueVector(T placeholder) : placeholder(placeholder) {}
    int GetCount() const override { return 0; }
    T GetValue(int index) const override { return placeholder; }

private:
    // For the curve, surface and custom property kinds T is a reference type, so this member
    // refers to the caller's object and does not copy it. That object must outlive the vector.
    T placeholder;
};

class CEmptyDirtyFlags : public DirtyFlags
{
public:
    int GetCount() const override { return 0; }
    const Core::IDirty* GetAt(int index) const override { return nullptr; }
    Core::IDirty* GetAt(int index) override { return nullptr; }
};

DirtyFlags& EmptyDirtyFlags()
{
    // One instance serves every filter and every output kind, which works because the class has no
    // state to share.
    static CEmptyDirtyFlags flags;
    return flags;
}
} // namespace

void CBaseCoreDSPFilter::Init(double newSampleRate, const CFilterInitConfig& config)
{
    NoteIdleStateChanged();
    const double previousRate = sampleRate;
    const int previousIndex = ioConfigurationIndex;
    const int previousInputs = inputsCount;
    const int previousOutputs = outputsCount;
    const int previousBlockSize = maxBlockSize;

    // These fields must be set before GetCurrentIOConfiguration is called, because the default
    // index hook reads ioConfigurationIndex.
    ioConfigurationIndex = config.ioConfigurationIndex;
    inputsCount = config.inputsCount;
    outputsCount = config.outputsCount;

    const IIOConfiguration& io = GetCurrentIOConfiguration();
    const int availableInputs = io.GetInputs().GetCount();
    const int availableOutputs = io.GetOutputs().GetCount();
    // A negative count asks for all channels of the configuration, and a larger one is cut to what
    // exists. With two inputs available, both -1 and 6 end as 2, while 1 stays 1.
    if (inputsCount < 0)
        inputsCount = availableInputs;
    if (outputsCount < 0)
        outputsCount = availableOutputs;
    inputsCount = std::min(inputsCount, availableInputs);
    outputsCount = std::min(outputsCount, availableOutputs);

    sampleRate = newSampleRate;
    maxBlockSize = config.maxBlockSize;

    // Compares the resolved counts, not the requested ones: asking for -1 after an explicit 2 on a
    // stereo configuration is no change.
    const bool changed = sampleRate != previousRate || ioConfigurationIndex != previousIndex ||
                         inputsCount != previousInputs || outputsCount != previousOutputs ||
                         maxBlockSize != previousBlockSize;
    OnInit(config, changed);

    // Defaults go in after OnInit so that OnInputParamsChanged finds the sample rate, channel
    // counts and buffers already set up.
    if (config.applyDefaults)
    {
        CFilterProperties defaults;
        defaults.SetToDefaults(*this);
        UpdateInputs(defaults);
    }

    // With these cleared, no tail is reported until Process has taken a block with samples. Reset
    // comes last, so it also clears whatever applying the defaults left in the signal state.
    samplesSinceInput = 0;
    processingSilence = false;
    hasProcessedAudio = false;
    Reset();
}

void CBaseCoreDSPFilter::UpdateInputs(const IConstFilterProperties& properties)
{
    NoteIdleStateChanged();
    if (HasPropertyChanges(properties, FilterObjectParams))
    {
        OnInputParamsChanged(properties.GetParamValues());
        // Also when the update comes between blocks, straight from the caller.
        NoteLatency();
    }
}

const IIOConfiguration& CBaseCoreDSPFilter::GetCurrentIOConfiguration() const
{
    const IProcessInfo& info = GetProcessInfo();
    const Containers::IConstVector<IIOConfiguration>& alternatives = info.GetIOConfigurations();
    const int index = GetCurrentIOConfigurationIndex();
    // The initial index -1 fails this range check, so a filter with no chosen alternative uses the
    // process info itself as its configuration.
    if (index >= 0 && index < alternatives.GetCount())
        if (const IIOConfiguration* alternative = alternatives.GetAt(index))
            return *alternative;
    return info;
}

bool CBaseCoreDSPFilter::NeedsProcessing(const CFilterProcessContext& context) const
{
    const int tail = GetTailSize();
    // A negative tail never ends. The count covers only silent blocks before this one: with a tail
    // of 1000 and blocks of 512, the first two silent blocks see 0 and 512 and are processed, and
    // the third sees 1024 and is not.
    if (hasProcessedAudio && (tail < 0 || samplesSinceInput < tail))
        return true;
    if (ProducesOutputWithoutInput())
        return true;
    return context.midiInput && PassesMIDIThrough() && context.midiInput->GetCount() > 0;
}

void CBaseCoreDSPFilter::Process(const CFilterProcessContext& context)
{
    NoteIdleStateChanged();
    samplesSinceInput = 0;
    processingSilence = false;
    // An empty block restarts the count but does not start a tail by itself.
    if (context.samplesCount > 0)
        hasProcessedAudio = true;
    // The base PreProcess sets preProcessIsEmpty, so a filter without an override pays for this
    // call only until the first one has run.
    if (!preProcessIsEmpty && context.inputs && context.outputs)
        PreProcess(*context.inputs, *context.outputs, context.samplesCount, context.variations);
    ProcessBlock(context);
    // Comes after ProcessBlock because the block itself may have changed the latency.
    NoteLatency();
}

bool CBaseCoreDSPFilter::ProcessSilence(const CFilterProcessContext& context)
{
    NoteIdleStateChanged();
    // Set before any hook runs, so that IsProcessingSilence answers true inside ProcessBlock.
    processingSilence = true;
    if (!context.outputs)
        return false;

    const int samplesCount = context.samplesCount;
    bool result;
    if (NeedsProcessing(context))
    {
        // One silent stream object stands for every input channel: nothing is allocated.
        CEmptyStreams silence(GetCurrentIOConfiguration().GetInputs().GetCount(), samplesCount);
        if (!preProcessIsEmpty)
            PreProcess(silence, *context.outputs, samplesCount, context.variations);
        // The copy leaves the caller's context untouched. It points at a stream object local to
        // this branch, so ProcessBlock must not keep the inputs pointer beyond the call.
        CFilterProcessContext silent = context;
        silent.inputs = &silence;
        ProcessBlock(silent);
        result = true;
    }
    else
    {
        const IConstFilterProperties* start = context.variations ? context.variations->GetStartProperties() : nullptr;
        const IConstFilterProperties* end = context.variations ? context.variations->GetEndProperties() : nullptr;
        // The start values apply before the skip and the end values after it, so the effect passes
        // over the samples with the inputs the block began with and still finishes on its final
        // ones. The ramps between them are not followed.
        if (start)
            UpdateInputs(*start);
        SkipSamples(samplesCount);
        SilenceStreams(*context.outputs, samplesCount);
        if (end)
            UpdateInputs(*end);
        result = false;
    }

    // Saturates just below the largest value instead of wrapping; a malformed negative count
    // never moves it.
    if (samplesCount > 0 && samplesSinceInput < std::numeric_limits<int64_t>::max() - samplesCount)
        samplesSinceInput += samplesCount;
    NoteLatency();
    return result;
}

void CBaseCoreDSPFilter::UpdateOutputParams()
{
    // A single call refreshes both scalar values and objects, params first, so
    // ComputeOutputObjects can build on what ComputeOutputParams has just stored.
    ComputeOutputParams();
    ComputeOutputObjects();
}

const OutputParamValues& CBaseCoreDSPFilter::GetOutputParamValues() const
{
    static const TEmptyValueVector<double> values(0.0);
    return values;
}

const OutputParamValues& CBaseCoreDSPFilter::GetSecondaryOutputParamValues() const
{
    // Goes through the virtual getter, so an effect that overrides only GetOutputParamValues shows
    // those same values here.
    return GetOutputParamValues();
}

const OutputStringValues& CBaseCoreDSPFilter::GetOutputStringValues() const
{
    static const TEmptyValueVector<const char*> values("");
    return values;
}

DirtyFlags& CBaseCoreDSPFilter::GetOutputStringDirtyFlags() const { return EmptyDirtyFlags(); }

const OutputCurves& CBaseCoreDSPFilter::GetOutputCurves() const
{
    // Declared before the vector that refers to it: statics are destroyed in reverse order, so the
    // placeholder outlives the reference. The surface and custom property getters depend on the
    // same order.
    static const Math::CConstantFunction placeholder(0.0);
    static const TEmptyValueVector<const Math::IFunction&> values(placeholder);
    return values;
}

DirtyFlags& CBaseCoreDSPFilter::GetOutputCurveDirtyFlags() const { return EmptyDirtyFlags(); }

const OutputSurfaces& CBaseCoreDSPFilter::GetOutputSurfaces() const
{
    static const Math::CConstantBinaryFunction placeholder(0.0);
    static const TEmptyValueVector<const Math::IBinaryFunction&> values(placeholder);
    return values;
}

DirtyFlags& CBaseCoreDSPFilter::GetOutputSurfaceDirtyFlags() const { return EmptyDirtyFlags(); }

const OutputCustomPropertyValues& CBaseCoreDSPFilter::GetOutputCustomPropertyValues() const
{
    static const DataModel::Objects::CEmptyDynamicPropertyValue placeholder;
    static const TEmptyValueVector<const DataModel::Objects::IDynamicPropertyValue&> values(placeholder);
    return values;
}

DirtyFlags& CBaseCoreDSPFilter::GetOutputCustomPropertyDirtyFlags() const { return EmptyDirtyFlags(); }

} // namespace Velmo::Audio::DSP
