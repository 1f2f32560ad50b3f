#pragma once

#include "Velmo/Audio/DSP/FilterInitConfig.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"

namespace Velmo::Audio::Plugin
{

// The per-block record a host hands to IAudioProcessor::Process; the same record reaches
// the DSP core.
using ProcessContext = DSP::CFilterProcessContext;
// The preparation record a host hands to IAudioProcessor::Initialize; the same record
// reaches the DSP core's Init.
using ProcessingSetup = DSP::CFilterInitConfig;

// The audio side of a plug-in: its channel layouts, the figures a host needs for delay
// compensation, its host-facing parameters and bypass, and the processing of blocks.
// Calling order: Initialize, StartProcessing, Process (one audio thread), StopProcessing,
// possibly Initialize again. Everything but Process runs on the host's main thread.
class IAudioProcessor
{
public:
    using Params = Containers::IVector<DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>>;
    using InputStrings =
        Containers::IVector<DataModel::TICaptureObjectFactory<const char*, DataModel::Objects::IConstStringInfo>>;

    // The main I/O configuration and its alternatives.
    virtual const DSP::IProcessInfo& GetProcessInfo() const = 0;
    virtual const DSP::IIOConfiguration& GetCurrentIOConfiguration() const = 0;
    // Samples of output after the input stopped; -1 when endless.
    virtual int GetTailSize() const = 0;
    // Delay of the output against the input, in samples.
    virtual int GetLatency() const = 0;
    virtual void Initialize(double sampleRate, const ProcessingSetup& setup) = 0;
    virtual void StartProcessing() = 0;
    virtual void Process(const ProcessContext& context) = 0;
    // Brings the plug-in's saved DSP state up to date with its processing.
    virtual void UpdateState() = 0;
    virtual void StopProcessing() = 0;
    virtual void SetBypass(bool bypassed) = 0;
    virtual bool IsBypassed() const = 0;
    // Raised whenever the bypass changes, on the thread that changed it.
    virtual Core::IEventProvider& GetBypassChangedEvent() = 0;
    // The host-facing parameters; element 0 is the bypass.
    virtual const Params& GetParams() const = 0;
    virtual Params& GetParams() = 0;
    // The plug-in's input strings; null when it has none to offer.
    virtual const InputStrings* GetInputStrings() const = 0;
    virtual InputStrings* GetInputStrings() = 0;
    // Sets parameter `index`; an index out of range is ignored.
    virtual void SetParamValue(int index, double value) = 0;
    virtual ~IAudioProcessor() = default;
};

} // namespace Velmo::Audio::Plugin
