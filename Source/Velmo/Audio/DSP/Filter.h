#pragma once

// The interface of every audio processor: built-in effects, composite filters, the mixer's
// processor. It describes a filter from the outside (descriptor, input and output objects of
// five kinds, channel layouts, latency and tail) and drives it: Init, UpdateInputs, then per
// block Process or ProcessSilence, then the output refresh and the dirty-flag pickup.
//
// Threads: Process, ProcessSilence, NeedsProcessing and the MIDI output calls run on the
// thread processing the filter. UpdateInputs runs there inside a block, or from the caller
// between blocks. Init, Uninit, ResetDSP, SetBypass, the DSP state and the output refresh
// operations never overlap processing of the same filter: a filter takes no locks of its
// own, its caller orders these calls. Descriptor collections are read-only once built.
//
// Collections returned by reference stay owned by the filter and valid until it changes them
// (at Init) or is destroyed. Output dirty flags are set by the filter and cleared by the
// consumer when it takes the value, hence the writable flag collections.

#include "Velmo/Audio/DSP/ConstFilterProductInfo.h"
#include "Velmo/Audio/DSP/FilterInitConfig.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Containers/ConstValueVector.h"
#include "Velmo/Containers/ConstVector.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/Dirty.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"

namespace Velmo::Math
{
class IFunction;
class IBinaryFunction;
} // namespace Velmo::Math

namespace Velmo::DataModel::Objects
{
class IDynamicPropertyValue;
}

namespace Velmo::Serialization
{
class ISerializable;
}

namespace Velmo::Audio::DSP
{

class IConstFilterProperties;
class IIOConfiguration;
class IProcessInfo;

// Vocabulary of the filter signature.
using ParamInfos = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;
using StringInfos = Containers::IConstVector<DataModel::Objects::IConstStringInfo>;
using CurveInfos = Containers::IConstVector<DataModel::Objects::IConstCurveInfo>;
using SurfaceInfos = Containers::IConstVector<DataModel::Objects::IConstSurfaceInfo>;
using CustomPropertyInfos = Containers::IConstVector<DataModel::Objects::IConstCustomPropertyInfo>;
using DirtyFlags = Containers::IVector<Core::IDirty>;
using OutputParamValues = Containers::IConstValueVector<double>;
using OutputStringValues = Containers::IConstValueVector<const char*>;
using OutputCurves = Containers::IConstValueVector<const Math::IFunction&>;
using OutputSurfaces = Containers::IConstValueVector<const Math::IBinaryFunction&>;
using OutputCustomPropertyValues = Containers::IConstValueVector<const DataModel::Objects::IDynamicPropertyValue&>;

// No base interface: a filter is destroyed through this one. Implementations derive from it
// virtually.
class IFilter
{
public:
    // An independent copy (descriptors, configuration, parameter state), owned by the
    // caller; it must be initialised before it processes.
    virtual IFilter* Clone() const = 0;
    virtual const IConstFilterProductInfo& GetProductInfo() const = 0;
    // Prepares processing at that rate; may be repeated at any time outside processing.
    virtual void Init(double sampleRate, const CFilterInitConfig& config) = 0;
    virtual void Uninit() = 0;

    virtual const ParamInfos& GetInputParamInfos() const = 0;
    virtual const StringInfos& GetInputStringInfos() const = 0;
    virtual const CurveInfos& GetInputCurveInfos() const = 0;
    virtual const SurfaceInfos& GetInputSurfaceInfos() const = 0;
    virtual const CustomPropertyInfos& GetInputCustomPropertyInfos() const = 0;
    // Takes over the input values whose dirty flags are set in `properties`.
    virtual void UpdateInputs(const IConstFilterProperties& properties) = 0;

    // The main I/O configuration and its alternatives.
    virtual const IProcessInfo& GetProcessInfo() const = 0;
    // The configuration chosen at the last Init (the main one for an unknown index).
    virtual const IIOConfiguration& GetCurrentIOConfiguration() const = 0;
    // Samples of possibly non-silent output after the input turned silent; -1 endless.
    virtual int GetTailSize() const = 0;
    virtual int GetLatency() const = 0;

    // Whether a block with silent input must still be processed.
    virtual bool NeedsProcessing(const CFilterProcessContext& context) const = 0;
    // Reads inputs, writes every output stream for samplesCount samples, consumes midiInput,
    // may send to midiOutput, applies variations.
    virtual void Process(const CFilterProcessContext& context) = 0;
    // The block's input is silent (inputs may be null). True when the block was processed
    // (outputs may hold sound), false when the outputs were set silent. Null outputs: false,
    // and nothing is touched.
    virtual bool ProcessSilence(const CFilterProcessContext& context) = 0;
    // Clears processing state (memories, delay lines, meters), parameters stay.
    virtual void ResetDSP() = 0;

    // True: a bypass manager must process this filter directly; it applies SetBypass itself.
    virtual bool HandlesBypass() const = 0;
    virtual void SetBypass(bool bypassed) = 0;
    // True: while bypassed it is fed silence, its output is added to the dry signal, and
    // fades are linear.
    virtual bool KeepsTailWhenBypassed() const = 0;
    // True: while bypassed, MIDI input goes straight to the MIDI output.
    virtual bool PassesMIDIWhenBypassed() const = 0;

    // The DSP state saved with the plug-in state; null when the filter has none.
    virtual Serialization::ISerializable* GetDSPState() = 0;
    // Live DSP state -> state object.
    virtual void SaveDSPState() = 0;
    // State object -> live DSP state.
    virtual void RestoreDSPState() = 0;
    // Null in every filter.
    virtual void* ReservedOperation1() = 0;

    // Recomputes the output param values from the processing state.
    virtual void UpdateOutputParams() = 0;
    // Recomputes the other output objects and sets the dirty flag of each one that changed.
    virtual void UpdateOutputObjects() = 0;

    virtual const ParamInfos& GetOutputParamInfos() const = 0;
    virtual const OutputParamValues& GetOutputParamValues() const = 0;
    virtual const ParamInfos& GetSecondaryOutputParamInfos() const = 0;
    virtual const OutputParamValues& GetSecondaryOutputParamValues() const = 0;
    virtual const StringInfos& GetOutputStringInfos() const = 0;
    virtual const OutputStringValues& GetOutputStringValues() const = 0;
    virtual DirtyFlags& GetOutputStringDirtyFlags() const = 0;
    virtual const CurveInfos& GetOutputCurveInfos() const = 0;
    virtual const OutputCurves& GetOutputCurves() const = 0;
    virtual DirtyFlags& GetOutputCurveDirtyFlags() const = 0;
    virtual const SurfaceInfos& GetOutputSurfaceInfos() const = 0;
    virtual const OutputSurfaces& GetOutputSurfaces() const = 0;
    virtual DirtyFlags& GetOutputSurfaceDirtyFlags() const = 0;
    virtual const CustomPropertyInfos& GetOutputCustomPropertyInfos() const = 0;
    virtual const OutputCustomPropertyValues& GetOutputCustomPropertyValues() const = 0;
    virtual DirtyFlags& GetOutputCustomPropertyDirtyFlags() const = 0;

    // 0 in every filter.
    virtual int ReservedOperation2() const = 0;
    // -1 in every filter.
    virtual int ReservedOperation3() const = 0;

    virtual ~IFilter() = default;
};

} // namespace Velmo::Audio::DSP
