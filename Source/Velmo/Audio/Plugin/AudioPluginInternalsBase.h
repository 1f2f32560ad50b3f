#pragma once

// The generic core of one plug-in instance: between a host adapter and a DSP core it owns
// the parameter list ("Bypass" in front of the core's inputs), the thread-safe model objects
// of the core's inputs and outputs, block processing with ramps and slope limits, bypass,
// CPU metering and paced output refresh, the MIDI controller and MIDI input buffer, the undo
// history, the plug-in model, the preset lists and the GUI record.
//
// Threads: construction, Connect, Teardown and destruction run on the host's creating thread.
// The audio thread runs BeginBlock to EndBlock holding the processing lock; it only tries the
// input, output and DSP-state locks and leaves the work for a later block or the watchdog.
// The periodic work runs on the process-wide plug-in message-loop thread.
// Lock order: processing lock, input objects, output objects, DSP state. Not copyable.

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/OutputDataSync.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"
#include "Velmo/Audio/Plugin/Folder.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Audio/Plugin/PluginInternalsInterfaces.h"
#include "Velmo/Audio/Plugin/PresetsManager.h"
#include "Velmo/Audio/Plugin/StaticSettings.h"
#include "Velmo/Audio/Plugin/XMLPresetFile.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/SingletonInstance.h"
#include "Velmo/Core/Value.h"
#include "Velmo/CoreUtilities/Collection.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/Serialization/IncrementalHistoryManager.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/LockableBool.h"
#include "Velmo/System/MTEventProvider.h"
#include "Velmo/System/MessageLoopThread.h"
#include "Velmo/System/PreciseCPUWatch.h"

namespace Velmo::Containers
{
template <class I, class V>
class TConstVectorMux;
}

namespace Velmo::Runtime
{
class INamedObjectsFactory;
}

namespace Velmo::Math
{
class IFunction;
class IBinaryFunction;
} // namespace Velmo::Math

namespace Velmo::DataModel::Objects
{
class IDynamicPropertyValue;
class CStringInfo;
class CCurveInfo;
class CSurfaceInfo;
class CCustomPropertyInfo;
class CMTCaptureParam;
} // namespace Velmo::DataModel::Objects

namespace Velmo::Audio::DSP
{
class IProcessInfo;
}

namespace Velmo::GUI
{
class CMainThreadInvoker;
}

namespace Velmo::Audio::Plugin
{

class IAudioPluginDataPath;
class IAudioPluginDefaultSettings;
class IPluginGUI;
class CGUIConnections;
class IPluginGUIConnections;
class CMIDIController;
class CAudioPluginModel;
class CXMLPresetFile;
class CCustomPropertyDelayLoadHandler;
class CSecondaryOutputParams;
template <class T, class IConstInfo, class CInfo>
class TMTRefCountCaptureObjectFactories;
template <class IConstInfo, class CInfo>
class TConstMTCaptureObjectFactories;

class CAudioPluginInternalsBase : public virtual Serialization::ISerializable,
                                  public virtual IPresetsManager,
                                  public virtual ICustomPropertyFactory,
                                  public virtual IConnectNotify,
                                  public virtual ICpuMeter,
                                  public ICustomPropertyInitSource,
                                  public IXMLPresetOwner
{
public:
    using ParamInfos = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;
    using InputStrings = TMTRefCountCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                           DataModel::Objects::CStringInfo>;
    using InputCurves = TMTRefCountCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                          DataModel::Objects::CCurveInfo>;
    using InputSurfaces =
        TMTRefCountCaptureObjectFactories<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                          DataModel::Objects::CSurfaceInfo>;
    using InputCustomProperties =
        TMTRefCountCaptureObjectFactories<const DataModel::Objects::IDynamicPropertyValue&,
                                          DataModel::Objects::IConstCustomPropertyInfo,
                                          DataModel::Objects::CCustomPropertyInfo>;
    using OutputStrings =
        TConstMTCaptureObjectFactories<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo>;
    using OutputCurves =
        TConstMTCaptureObjectFactories<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo>;
    using OutputSurfaces =
        TConstMTCaptureObjectFactories<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo>;
    using OutputCustomProperties = TConstMTCaptureObjectFactories<DataModel::Objects::IConstCustomPropertyInfo,
                                                                  DataModel::Objects::CCustomPropertyInfo>;
    using PrivateOutputParams = CSecondaryOutputParams;
    // The host's parameter objects, in plug-in parameter order.
    using InputParams = Containers::IVector<DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>>;
    using OutputParams =
        Containers::IVector<DataModel::TIConstCaptureObject<double, DataModel::Objects::IConstParamInfo>>;
    using IntValue = Core::TValue<int, System::CMTEventProvider>;
    using DoubleValue = Core::TValue<double, System::CMTEventProvider>;
    using BoolValue = Core::TValue<bool, System::CMTEventProvider>;
    using MessageLoopThreadShare = Core::TSingletonInstance<System::CMessageLoopThread, CAudioPluginInternalsBase,
                                                            System::CCriticalSection>;

    // Hands out the internals' custom-property initialisers (their GUI record entry).
    class CAudioCustomPropInitFactory : public DataModel::Objects::ICustomPropertyInitFactory
    {
    public:
        explicit CAudioCustomPropInitFactory(CAudioPluginInternalsBase* owner) : owner(owner) {}
        DataModel::Objects::ICustomPropertyInit* Create() override;

    private:
        CAudioPluginInternalsBase* owner;
    };

    // `configuration.dspCore` is required; `staticSettings` is not owned and outlives every
    // instance; `formatName` ("AAX", "SelfBuiltin") may be null.
    CAudioPluginInternalsBase(const CAudioPluginConfiguration& configuration, IStaticSettings* staticSettings,
                              const char* formatName);
    CAudioPluginInternalsBase(const CAudioPluginInternalsBase&) = delete;
    CAudioPluginInternalsBase& operator=(const CAudioPluginInternalsBase&) = delete;
    // Runs the teardown when it has not run yet.
    ~CAudioPluginInternalsBase() override;

    // ---- connection, periodic work, teardown ----

    // Called once by the host adapter after construction; none of the arguments is owned and
    // each may be null. `processingHost` is run when outputs changed outside blocks. The
    // parameters are what the GUI and the audio thread use: thread-safe ones sharing a lock
    // (CMTCaptureParam::SetSharedLock) let other threads use them during blocks, as MIDI moves
    // them without waiting; plain ones suit only a host that does everything on one thread.
    void Connect(InputParams* inputParams, OutputParams* outputParams, Core::ICommand* stateReceiver,
                 Core::ICommand* processingHost);
    // Takes apart what construction and connection built; only the first call does anything.
    void Teardown();
    bool IsTornDown() const { return tornDown; }
    // True once after the display name of a parameter changed.
    bool ConsumeDisplayNamesChanged();
    Core::IEventProvider& GetStateChangedEvent() { return stateChangedEvent; }
    Core::IEventProvider& GetIOConfigReinitialisedEvent() { return ioConfigReinitialisedEvent; }
    Core::ICommand& GetGUIIdleCommand() { return guiIdleCommand; }

    // ---- processing ----

    // Prepares the core; outside blocks, on any host thread.
    void PrepareProcessing(double sampleRate, const DSP::CFilterInitConfig& setup);
    void UninitializeProcessing();
    // Audio thread: first call of every block (takes the processing lock).
    void BeginBlock()
    {
        processingHeartbeat = true;
        processingLock.Lock();
        processingLock.value = true;
        if (midiOutputMemoriesStale.load(std::memory_order_relaxed) &&
            midiOutputMemoriesStale.exchange(false, std::memory_order_acquire))
            ResetMIDIOutputMemories();
        if (pendingRefreshRate.load(std::memory_order_relaxed) >= 0.0)
            ApplyPendingRefreshRate();
        if (configurationBlock.hasCpuMeter && IsGUIConnected())
            StartCPUWatch();
    }
    // Hands the buffered MIDI events due in the block to `blockEvents` (times from the block
    // start) and advances the buffer by the block; true when any was handed over.
    bool TakeDeferredMIDIEvents(MIDI::IMIDITarget& blockEvents, int samplesCount)
    {
        // Nothing deferred (the usual block): seeking and advancing would only leave it as this.
        if (midiInputBuffer.IsEmpty())
        {
            midiInputBuffer.Reset();
            return false;
        }
        return TakeDueMIDIEvents(blockEvents, samplesCount);
    }
    // The block's input changes, or null when nothing changed or the input lock was busy.
    // `values`, when given, is indexed by plug-in parameter (0, the bypass, is not read); a
    // non-null entry overrides the parameter object's value for this block.
    const DSP::IConstFilterPropertiesVariations* CollectInputChanges(int samplesCount,
                                                                     const double* const* values = nullptr)
    {
        // Nothing counted since the last gathering and no state to restore: the gathering would
        // find no change, so the lock is not taken.
        if (!values && inputsPushedOnce && allInputParamsCounted && inputObjectsCounted &&
            inputParamChanges.load(std::memory_order_acquire) == inputParamChangesSeen &&
            inputObjectChanges.load(std::memory_order_acquire) == inputObjectChangesSeen &&
            !dspStateRestorePending.load(std::memory_order_acquire))
        {
            rampsArmed = rampsArmed || samplesCount > 0;
            return nullptr;
        }
        return GatherAndCollectInputChanges(samplesCount, values);
    }
    void EndProcess(int samplesCount) { EndProcess(samplesCount, GetCoreOutputSync()); }
    // The same for a caller that asked GetCoreOutputSync once for the block's end (`own`).
    void EndProcess(int samplesCount, const DSP::IOutputDataSync* own)
    {
        if (!own)
            outputDataSync.AddSamples(samplesCount);
        UpdateMIDICaptures(samplesCount);
    }
    // Commits the block's input changes so that the next block starts from them.
    void CommitInputChanges();
    void CaptureDSPState()
    {
        if (hasDSPState)
            SaveDSPStateIfFree();
    }
    DSP::IOutputDataSync& GetOutputSync();
    // The core's own output synchronisation, or null (the usual case).
    DSP::IOutputDataSync* GetCoreOutputSync() const
    {
        return dspCore ? static_cast<DSP::IOutputDataSync*>(dspCore->ReservedOperation1()) : nullptr;
    }
    // Copies the core's changed output objects into the capture objects, then notifies every
    // output object whose own dirty flag is set and clears the flag. Without `wait` (the audio
    // thread) no lock is waited for: false when the output lock or an object's event was
    // busy; what was left is done by a later refresh.
    bool RefreshOutputObjects(bool wait);
    // Step 11 of a block: output parameters and objects when the output clock says so.
    // Returns true when the output parameters were refreshed (the host then reads them).
    bool RefreshOutputsIfDue() { return RefreshOutputsIfDue(GetCoreOutputSync()); }
    // The same with the core's own output synchronisation as GetCoreOutputSync gave it.
    bool RefreshOutputsIfDue(DSP::IOutputDataSync* own)
    {
        if (own ? own->IsOutputDue() : outputDataSync.IsOutputDue())
            return RefreshDueOutputs(own ? *own : outputDataSync);
        if (outputRefreshPending)
            outputRefreshPending = !RefreshOutputObjects(false);
        return false;
    }
    // Audio thread: last call of every block (releases the processing lock).
    void EndBlock(int samplesCount)
    {
        // Without a running watch or a GUI to show it, the meter has nothing to measure.
        if (configurationBlock.hasCpuMeter && (cpuWatch.running || IsGUIConnected()))
            MeasureCPULoad(samplesCount);
        // The value's change event takes a lock: the watchdog publishes a changed latency.
        const int32_t blockLatency = dspCore ? dspCore->GetLatency() : 0;
        if (blockLatency != knownLatency)
        {
            knownLatency = blockLatency;
            pendingLatency.store(blockLatency, std::memory_order_release);
        }
        processingLock.Unlock();
        processingHeartbeat = true;
    }
    // Hands every pending input change to the core at once, outside a block.
    void PushInputsToCore();
    // The work of a block without audio (the watchdog's idle step).
    void IdleProcess();

    // ---- accessors ----

    const DSP::IConstFilterProductInfo& GetProductInfo() const;
    const IPackageInfo& GetPackageInfo() const { return packageInfo; }
    const DSP::IProcessInfo* GetProcessInfo() const;
    DSP::IFilter* GetDSPCore() const { return dspCore; }
    const ParamInfos& GetInputParamInfos() const;
    const ParamInfos& GetOutputParamInfos() const;
    const ParamInfos& GetBypassParamInfos() const { return *bypassParamInfos; }
    IntValue& GetConnectedInputsCountValue() { return connectedInputsCount; }
    IntValue& GetConnectedOutputsCountValue() { return connectedOutputsCount; }
    IntValue& GetInputBussesCountValue() { return inputBussesCount; }
    IntValue& GetOutputBussesCountValue() { return outputBussesCount; }
    IntValue& GetLatencyValue() { return latency; }
    IntValue& GetSelectedIOConfigValue() { return selectedIOConfig; }
    DoubleValue& GetSampleRateValue() { return sampleRate; }
    DoubleValue& GetMaxBlockSizeValue() { return maxBlockSize; }
    BoolValue& GetMIDIInputDefaultValue() { return MIDIInputDefault; }
    BoolValue& GetMIDIOutputDefaultValue() { return MIDIOutputDefault; }
    BoolValue& GetCycleNextPrevPresetInBankValue() { return cycleNextPrevPresetInBank; }
    IntValue& GetProgramChangeChannelValue() { return MIDIProgramChangeChannel; }
    const DSP::CFilterInitConfig& GetProcessingSetup() const { return processingSetup; }
    InputStrings& GetInputStrings() { return *inputStrings; }
    InputCurves& GetInputCurves() { return *inputCurves; }
    InputSurfaces& GetInputSurfaces() { return *inputSurfaces; }
    InputCustomProperties& GetInputCustomProperties() { return *inputCustomProperties; }
    OutputStrings& GetOutputStrings() { return *outputStrings; }
    OutputCurves& GetOutputCurves() { return *outputCurves; }
    OutputSurfaces& GetOutputSurfaces() { return *outputSurfaces; }
    OutputCustomProperties& GetOutputCustomProperties() { return *outputCustomProperties; }
    PrivateOutputParams& GetPrivateOutputParams() { return *privateOutputParams; }
    InputParams* GetInputParams() const { return inputParams; }
    OutputParams* GetOutputParams() const { return outputParams; }
    CMIDIController& GetMIDIController() { return *midiController; }
    DataModel::CObjectInfo& GetMIDIControllerInfo() { return midiControllerInfo; }
    CAudioPluginModel& GetModel() { return *model; }
    Serialization::CIncrementalHistoryManager& GetHistory() { return history; }
    IStaticSettings* GetStaticSettings() const { return staticSettings; }
    IAudioPluginDefaultSettings* GetDefaultSettings() const;
    const IAudioPluginDataPath* GetDataPath() const;
    MIDI::CBufferMIDITarget& GetMIDIInputBuffer() { return midiInputBuffer; }
    DSP::CFilterBypassManager& GetBypassManager() { return bypassManager; }
    DSP::COutputDataSync& GetOwnOutputDataSync() { return outputDataSync; }
    bool IsGUIConnected() const { return guiConnected.load(std::memory_order_relaxed); }
    bool IsInitialised() const { return initialised; }
    // Counts the preparations and unpreparations of the core (made under the processing lock):
    // a block that holds the lock and sees the count unchanged sees the core's I/O set-up as
    // the last block did.
    uint32_t GetProcessingSetups() const { return processingSetups; }
    bool HasDSPState() const { return hasDSPState; }
    const CAudioPluginConfigurationBlock& GetConfiguration() const { return configurationBlock; }
    const char* GetFormatName() const;
    IPluginGUI* GetPluginGUI() const { return pluginGUI; }
    IPluginGUIConnections& GetGUIConnections();
    GUI::CMainThreadInvoker* GetMainThreadInvoker() const { return mainThreadInvoker.get(); }
    IAudioEngineControl* GetAudioEngineControl() const { return audioEngineControl; }
    DataModel::Objects::ICustomPropertyInitFactory& GetCustomPropertyInitFactory() { return customPropInitFactory; }
    // The record of input custom property `index`, or null outside the range.
    CCustomPropertyDelayLoadHandler* GetCustomPropertyLoader(int index) const;
    // The display-name string objects of the core's parameters (null where none).
    DataModel::TICaptureObject<const char*, DataModel::Objects::IConstStringInfo>* GetInputDisplayName(int i) const
    {
        return inputDisplayNames[static_cast<size_t>(i)];
    }
    DataModel::TICaptureObject<const char*, DataModel::Objects::IConstStringInfo>* GetOutputDisplayName(int i) const
    {
        return outputDisplayNames[static_cast<size_t>(i)];
    }
    // Any thread: hands `command` (not owned) to the main-thread invoker to run later; false
    // without an invoker or when it refused the command.
    bool InvokeOnMainThread(Core::ICommand& command);
    // The share of the plug-in message-loop thread, acquired on first use.
    System::CMessageLoopThread* GetMessageLoopThread() { return messageLoopThread.GetInstance(); }
    System::CCriticalSection& GetInputObjectsLock() { return inputObjectsLock; }
    System::CCriticalSection& GetDSPStateLock() { return dspStateLock; }
    System::CCriticalSection& GetPresetsLock() { return presetsLock; }
    System::CLockableBool& GetProcessingLock() { return processingLock; }
    // The processing description handed to custom-property values (counts rounded).
    DSP::CAudioInitRecord GetProcessingDescription() const override;
    // The object context custom-property values connect to; null while the plug-in model
    // offers none.
    const Runtime::INamedObjectsFactory* GetModelObjectContext() const override { return nullptr; }

    // ICustomPropertyFactory: a new DSP-state property over the core, owned by the caller.
    CustomProperty* CreateCustomProperty() override;
    // IConnectNotify
    void SetConnected(bool connected) override;
    // ICpuMeter: 1.0 = a block took as long as its own duration.
    double GetLoad() const override { return cpuLoad.load(std::memory_order_relaxed); }
    double GetMaxLoad() const override { return maxCpuLoad.load(std::memory_order_relaxed); }

    // ---- MIDI rules (AudioPluginInternalsMIDI.cpp) ----
    // Audio thread. Handles one incoming MIDI event of the block (program change, bank
    // select, CC-driven parameters, preset and bank triggers); true when it was a control
    // change taken as the block's last CC message. Malformed events are ignored.
    bool ProcessMIDIInputEvent(const MIDI::IConstMIDIEvent& event); // implemented by MIDI
    // Audio thread. Publishes the block's last control change (forced) when one arrived;
    // never waits: while another thread holds the message's event lock it stays due.
    void PublishLastMIDIMessage()
    {
        if (midiBlockCCReceived)
            PublishBlockCC();
    }
    // Audio thread. Advances the MIDI gesture countdowns by samplesCount samples, ending expired
    // gestures; first retries the CC values a busy parameter could not take in earlier blocks.
    void UpdateMIDICaptures(int samplesCount)
    {
        // Most blocks have no gesture from MIDI running: nothing to scan.
        if (midiCapturesPending)
            AdvanceMIDICaptures(samplesCount);
    }
    // Audio thread (or the holder of the processing lock). Moves input parameter `index` by
    // MIDI: begins its gesture and sets `value`; false when its lock was busy.
    bool ApplyMIDIParamValue(int index, double value); // implemented by MIDI
    // Audio thread. MIDI output for input parameters and for program and bank, into `target`.
    void SendMIDIOutput(MIDI::IMIDITarget& target)
    {
        // The usual block: neither kind of output is on.
        if (midiController->IsMidiOutForInputParamsEnabled() || HasProgramMIDIOutput())
            SendEnabledMIDIOutput(target);
    }
    // Audio thread. MIDI output of output parameter `index` with `value`, into `target`; an
    // output setting on channel 0 sends on all 16 channels.
    void MakeOutputParamMIDIEvent(int index, double value, MIDI::IMIDITarget& target); // implemented by MIDI
    // Applies program changes and preset/bank steps requested by MIDI (plug-in or main thread).
    void ApplyPendingMIDIRequests(); // implemented by MIDI
    // Forgets the last CC values sent and received (all -1), at every preparation.
    void ResetMIDIOutputMemories(); // implemented by MIDI
    // Mapping of parameter values through their CC settings (0-127 controller values).
    double CCValueToInputParamValue(int index, int ccValue) const;
    int InputParamValueToCCValue(int index, double value) const;
    int OutputParamValueToCCValue(int index, double value) const;
    // Fill `event` with the next message to send and return true, or return false when there
    // is nothing (more) to send. Passes run 0, 1, 2, ... until false.
    bool MakeInputParamMIDIEvent(int index, MIDI::IMIDIEvent& event, int pass);
    // kind: 0 bank select MSB, 1 bank select LSB, 2 program change.
    bool MakeProgramMIDIEvent(int kind, MIDI::IMIDIEvent& event, int pass);
    bool MakeOutputParamMIDIEvent(int index, double value, MIDI::IMIDIEvent& event);
    // MIDI out for program change or bank select is on and the program change channel is not -1.
    bool HasProgramMIDIOutput() const
    {
        return (midiController->IsMidiOutForProgramChangeEnabled() || midiController->IsMidiOutForBankSelectEnabled()) &&
               programChangeChannel.load(std::memory_order_relaxed) != -1; // -1: no program output
    }

private:
    // Channel 1-16 of the first free entry of table[0..15] that differs from `value`, searched
    // for an every-channel output; 0 when none is left.
    int NextMIDIOutputChannel(const int32_t* table, int value, int pass);
    int NextMIDIOutputChannel(const std::atomic<int32_t>* table, int value, int pass);
    void StepMIDIBanks(int steps);
    // The out-of-line parts of the per-block calls above, for blocks that have work.
    bool TakeDueMIDIEvents(MIDI::IMIDITarget& blockEvents, int samplesCount);
    void PublishBlockCC();
    void AdvanceMIDICaptures(int samplesCount);
    void SaveDSPStateIfFree();
    bool RefreshDueOutputs(DSP::IOutputDataSync& sync);
    void SendEnabledMIDIOutput(MIDI::IMIDITarget& target);
    void StartCPUWatch();
    void MeasureCPULoad(int samplesCount);
    const DSP::IConstFilterPropertiesVariations* GatherAndCollectInputChanges(int samplesCount,
                                                                              const double* const* values);

    // The control change to publish after the block; written and read on the audio thread.
    int32_t midiBlockCCChannel = 0;
    int32_t midiBlockCCNumber = 0;
    int32_t midiBlockCCValue = 0;
    bool midiBlockCCReceived = false;

public:
    // ---- end MIDI rules ----

    // ---- state (AudioPluginInternalsState.cpp) ----
    bool Serialize(Serialization::IWriteDataStream& stream) const override;  // implemented by STATE
    bool DeSerialize(const Serialization::IReadDataStream& stream) override; // implemented by STATE
    // The host adapter's state chunk: with hostStateEnabled off nothing is written and the
    // result is true; otherwise Serialize.
    bool WriteHostState(Serialization::IWriteDataStream& stream) const;
    // A state chunk given back by the host: DeSerialize.
    bool ReadHostState(const Serialization::IReadDataStream& stream);
    // Per input custom property: whether a read gave it a new value, and a copy of that value
    // when it was still loading then.
    using ReadCustomValues =
        std::vector<std::pair<bool, std::unique_ptr<DataModel::Objects::IDynamicPropertyValue>>>;

private:
    // Steps of DeSerialize; `partial` is the stream's answer.
    void ReadSelectedIOConfig(const Serialization::IReadDataStream& stream, bool partial);
    void ReadPresetIdentity(const Serialization::IReadDataStream& stream, bool partial);
    // Under presetsLock; true when currentPresetFilePath changed.
    bool RestorePresetPath(const Serialization::IReadDataStream& stream, bool partial);
    void ReadMIDIControllerSection(const Serialization::IReadDataStream& stream, bool partial, bool hostLocked);
    void ReadProgramChangeSection(const Serialization::IReadDataStream& stream, bool partial);
    void ReadInputObjects(const Serialization::IReadDataStream& stream, bool partial, int version,
                          const Serialization::IReadDataStream& empty, ReadCustomValues& readCustomValues);
    void SetInputCaptures(bool begin);

public:
    // ---- end state ----

    // ---- presets (AudioPluginInternalsPresets.cpp) ----
    Containers::IVector<IPreset>& GetFactoryPresets() override;  // implemented by PRESETS
    const IFolder<int>& GetFactoryPresetsFolder() override;      // implemented by PRESETS
    Containers::IVector<IPreset>& GetUserPresets() override;     // implemented by PRESETS
    const IFolder<int>& GetUserPresetsFolder() override;         // implemented by PRESETS
    void RefreshUserPresets() override;                          // implemented by PRESETS
    char* GetProgramName() override;                             // implemented by PRESETS
    char* GetCurrentPresetFilePath() override;                   // implemented by PRESETS
    int GetCurrentPresetIndex() override;                        // implemented by PRESETS
    void PreviousPreset() override;                              // implemented by PRESETS
    void NextPreset() override;                                  // implemented by PRESETS
    Core::IEventProvider& GetPresetsChangedEvent() override;     // implemented by PRESETS
    void SetCurrentPresetFilePath(const char* path) override;    // implemented by PRESETS
    bool SavePreset(const char* path, const char* context) override; // implemented by PRESETS
    bool LoadPreset(const char* path, const char* context) override; // implemented by PRESETS
    bool SaveDefaultPreset() override;                           // implemented by PRESETS
    bool LoadDefaultPreset() override;                           // implemented by PRESETS
    void DeleteDefaultPreset() override;                         // implemented by PRESETS
    // Scans the factory presets folder of the data paths into the factory list and tree.
    void ScanFactoryPresets(); // implemented by PRESETS
    // The presets manager's set-up at the end of construction.
    void SetUpPresets(); // implemented by PRESETS
    // The initial-state operation run by a preparation whose setup asks for it.
    void ApplyInitialPresetState(); // implemented by PRESETS
    // Deletes the preset objects of the user list, then of the factory list.
    void DeletePresetObjects(); // implemented by PRESETS
    // Loads the preset file `path` with `context` (null for "Preset"); `index` is the preset's
    // global index, -1 when unknown. False when the file is missing or not a readable
    // document; the instance is then unchanged.
    bool LoadPreset(const char* path, const char* context, int index) override;
    // Loads the preset `program` of `bank` (0: the factory presets; above 0: a user bank,
    // rescanned first) and remembers both for `channel` 1 to 16. True when one was loaded.
    bool ApplyProgramChange(int bank, int program, int channel);
    // Loads the preset `step` places from global index `current` (wrapping inside the
    // current bank when cycling in bank is on, and around the whole list otherwise).
    void StepPreset(int current, int step);
    // Loads the preset at global index `index`, wrapped into the lists.
    void LoadPresetByIndex(int index);
    // Makes global index `index` the current preset: name, bank and row; raises the event.
    void SetCurrentPreset(int index);
    // Finds the current preset file path in the lists and makes it the current preset.
    void LocateCurrentPreset();
    // The bank of global index `index`: 0 factory, 1 and up the user banks, -1 outside
    // both lists. The caller holds presetsLock.
    int GetPresetBank(int index) const;
    // The global indices [start, end) of `bank`; -1 gives the whole list, an unknown bank
    // an empty range. The caller holds presetsLock.
    void GetBankRange(int bank, int& start, int& end) const;
    void ResetToDefaults();
    void ResetInputObjectsToDefaults();

private:
    // A list of preset files seen as IVector<IPreset>; the list is not owned.
    class CPresetsView : public Containers::IVector<IPreset>
    {
    public:
        explicit CPresetsView(const std::vector<CXMLPresetFile*>& list) : list(list) {}
        int GetCount() const override { return static_cast<int>(list.size()); }
        const IPreset* GetAt(int index) const override;
        IPreset* GetAt(int index) override;

    private:
        const std::vector<CXMLPresetFile*>& list;
    };

    // The bounds of one scan of a presets folder (folders already scanned, depth, entries).
    struct SPresetScan;
    // Appends the presets below `folderPath` to `list` and `node`; the number found.
    int ScanPresetFolder(const char* folderPath, Folder<int>& node, std::vector<CXMLPresetFile*>& list,
                         int baseIndex, std::vector<int32_t>* banks, SPresetScan& scan);
    int GetPresetsCount() const;
    CXMLPresetFile* GetPresetAt(int index) const;

    CPresetsView factoryPresetsView{factoryPresets};
    CPresetsView userPresetsView{userPresets};
    // One preset of either list, or null; reset at every rescan.
    CXMLPresetFile* defaultPreset = nullptr;

public:
    // ---- end presets ----

protected:
    // ---- periodic and deferred work ----
    void ObjectsFlushWork();
    void WatchdogWork();
    void MIDIPresetRequestsWork();
    void CustomPropertiesWork();
    void GUIIdleWork();
    void ForwardStateChanged();
    void DisplayNameChanged();
    void InputCCDefaultsChanged();
    void OutputCCDefaultsChanged();
    void RefreshRateChanged();
    void MIDIOutDefaultChanged();
    void SelectedIOConfigChanged();
    void ProgramChangeChannelChanged();
    void CycleInBankChanged();
    // The refresh rate set by RefreshRateChanged, for the holder of the processing lock.
    void ApplyPendingRefreshRate();
    // Off the audio thread, holding the processing lock: sets `latency` and drops the value a
    // block left for publishing.
    void SetLatencyNow(int32_t value);
    // Watchdog: publishes the latency the last block saw change (the audio thread does not
    // run the value's change event, which takes a lock).
    void PublishPendingLatency();
    // The flush of replaced input values; the custom properties' part goes to the main-thread
    // invoker when asked and there is one.
    void FlushInputObjects(bool customPropertiesOnMainThread);

    // Connection helpers.
    void FillGUIConnections();
    void LookUpDisplayNames();
    void ResolveDefaultPresetMode();
    // Construction helpers.
    void BuildBypassInfo();
    void CreateObjectLists();
    void ForwardStateChanges();
    void InitCustomProperties();
    bool HasInputObjects() const;
    bool HasOutputObjects() const;
    // Collection of changed inputs (steps 2 to 4); true when the result has changes.
    bool GatherInputChanges(const double* const* values);
    // Listens to every connected input parameter and input object (string, curve, surface,
    // custom property), so that blocks without a change skip reading them all;
    // StopCountingInputParams removes the listeners.
    void CountInputParamChanges(InputParams* inputs);
    void StopCountingInputParams();
    void InputParamChanged() { inputParamChanges.fetch_add(1, std::memory_order_release); }
    void InputObjectChanged() { inputObjectChanges.fetch_add(1, std::memory_order_release); }
    void ComputeSlopeLimits(double sr);
    void UpdateCustomPropertiesForSetup(double sr);

    // DSP core and parameter lists.
    DSP::IFilter* dspCore = nullptr;
    DSP::CFilterBypassManager bypassManager;
    std::unique_ptr<CoreUtilities::TCollection<DataModel::Objects::CParamInfo, DataModel::Objects::IConstParamInfo,
                                               ParamInfos>>
        bypassParamInfos;
    std::unique_ptr<Containers::TConstVectorMux<DataModel::Objects::IConstParamInfo, ParamInfos>> inputParamInfos;
    const ParamInfos* outputParamInfos = nullptr;
    std::unique_ptr<PrivateOutputParams> privateOutputParams;
    std::unique_ptr<InputCurves> inputCurves;
    std::unique_ptr<InputStrings> inputStrings;
    std::unique_ptr<InputSurfaces> inputSurfaces;
    std::unique_ptr<InputCustomProperties> inputCustomProperties;
    std::unique_ptr<OutputCurves> outputCurves;
    std::unique_ptr<OutputStrings> outputStrings;
    std::unique_ptr<OutputSurfaces> outputSurfaces;
    std::unique_ptr<OutputCustomProperties> outputCustomProperties;
    std::vector<std::unique_ptr<CCustomPropertyDelayLoadHandler>> customPropertyLoaders;
    std::vector<DataModel::TICaptureObject<const char*, DataModel::Objects::IConstStringInfo>*> inputDisplayNames;
    std::vector<DataModel::TICaptureObject<const char*, DataModel::Objects::IConstStringInfo>*> outputDisplayNames;
    DSP::CParamsValues maxUpSlopes{0};
    DSP::CParamsValues maxDownSlopes{0};
    DSP::CFilterPropertiesVariations propertiesVariations;
    DSP::COutputDataSync outputDataSync;
    bool hasDSPState = false;
    std::atomic<bool> dspStateRestorePending{false};

    // Processing setup values.
    DoubleValue sampleRate{0.0};
    DoubleValue maxBlockSize{0.0};
    IntValue connectedInputsCount{0};
    IntValue connectedOutputsCount{0};
    IntValue inputBussesCount{0};
    IntValue outputBussesCount{0};
    // Set off the audio thread only: a block hands a change to the watchdog (pendingLatency).
    IntValue latency{0};
    IntValue selectedIOConfig{-1};
    DSP::CFilterInitConfig processingSetup;
    bool inputsPushedOnce = false;
    int32_t captureHold = 1;
    bool rampsArmed = false;
    bool outputRefreshPending = false;
    // Per output kind (strings, curves, surfaces, custom properties): objects refreshed under
    // the output lock and still to be notified after it.
    std::vector<char> outputMarks[4];

    // MIDI.
    std::unique_ptr<CMIDIController> midiController;
    DataModel::CObjectInfo midiControllerInfo;
    BoolValue MIDIInputDefault{true};
    BoolValue MIDIOutputDefault{true};
    BoolValue cycleNextPrevPresetInBank{false};
    IntValue MIDIProgramChangeChannel{-1};
    // Copies of MIDIProgramChangeChannel for the audio thread and of cycleNextPrevPresetInBank
    // for the MIDI preset requests, kept by their mirrors (the value objects themselves are
    // not safe to read while another thread sets them).
    std::atomic<int32_t> programChangeChannel{-1};
    std::atomic<bool> cycleInBank{false};
    MIDI::CBufferMIDITarget midiInputBuffer{4096};
    std::vector<int32_t> midiCaptureCountdown;
    // Audio thread: whether any countdown runs or any value is deferred (UpdateMIDICaptures
    // has work).
    bool midiCapturesPending = false;
    // Audio thread: per input parameter, a CC value (and gesture) that the parameter could not
    // take at once because another thread held its lock; retried every block.
    std::vector<double> midiDeferredValues;
    std::vector<char> midiDeferredFlags;
    std::vector<int32_t> lastMidiOutputValue;
    // 16 entries (one per MIDI channel) per plug-in input parameter.
    std::vector<int32_t> lastMidiParamValue;
    // Set when a state read could not forget the MIDI out values itself because a block was
    // running; the next block forgets them (the tables belong to the audio thread).
    std::atomic<bool> midiOutputMemoriesStale{false};
    std::atomic<int32_t> currentBank{0};
    int32_t pendingBankSelectMSB = -1;
    int32_t pendingBankSelectLSB = -1;
    std::atomic<int32_t> lastProgramNumber{-1};
    std::atomic<int32_t> lastProgramChannel{-1};
    std::atomic<int32_t> programChangePending{0};
    std::atomic<int32_t> programChangeOutputAllowed{1};
    std::atomic<int32_t> bankSelectReceived{0};
    std::atomic<int32_t> presetSteps{0};
    std::atomic<int32_t> bankSteps{0};
    // Written by the audio thread and by the program change path under presetsLock.
    std::atomic<int32_t> lastProgramSent[16];
    std::atomic<int32_t> lastBankSent[16];
    int32_t midiOutputChannelCursor = 0;

    // Presets.
    std::vector<CXMLPresetFile*> factoryPresets;
    std::vector<CXMLPresetFile*> userPresets;
    Folder<int> factoryPresetsFolder{"Factory Presets"};
    Folder<int> userPresetsFolder{"User Presets"};
    std::vector<int32_t> bankStarts;
    Core::CCharString currentPresetName{"Default Settings"};
    Core::CCharString currentPresetFilePath;
    Core::CCharString initPresetFilePath;
    // Written under presetsLock; read without it by the MIDI paths.
    std::atomic<int32_t> currentPresetRow{-1};
    int32_t currentBankIndex = -1;
    System::CMTEventProvider presetsChangedEvent;

    // Other owned objects.
    std::unique_ptr<CGUIConnections> guiConnections;
    std::atomic<bool> guiConnected{false};
    IPluginGUI* pluginGUI = nullptr;
    std::unique_ptr<CAudioPluginModel> model;
    std::unique_ptr<DSP::CFilterProductInfo> productInfo;
    CPackageInfo packageInfo;
    // Guards the invoker pointer and the rebinding against the teardown.
    std::mutex invokerMutex;
    std::unique_ptr<GUI::CMainThreadInvoker> mainThreadInvoker;
    bool mainThreadInvokerRebound = false;
    Serialization::CIncrementalHistoryManager history;
    IStaticSettings* staticSettings = nullptr;
    IAudioEngineControl* audioEngineControl = nullptr;
    MessageLoopThreadShare messageLoopThread;
    System::CPreciseCPUWatch cpuWatch;
    // Written by the audio thread, read by the GUI and the host.
    std::atomic<double> cpuLoad{0.0};
    std::atomic<double> maxCpuLoad{0.0};
    int maxHoldCount = 0;
    std::atomic<bool> overloaded{false};
    // A global refresh rate not yet given to the output clock; negative when none.
    static constexpr double kNoPendingRate = -1.0;
    std::atomic<double> pendingRefreshRate{kNoPendingRate};
    // A latency seen by a block and not yet published; kNoPendingLatency when none.
    static constexpr int32_t kNoPendingLatency = INT32_MIN;
    std::atomic<int32_t> pendingLatency{kNoPendingLatency};
    // The latency last published or handed over for publishing; under the processing lock.
    int32_t knownLatency = 0;
    // Orders the publications of `latency` made off the audio thread.
    System::CCriticalSection latencyLock;
    System::CLockableBool processingLock{true};
    std::atomic<bool> processingHeartbeat{false};
    int idleTicks = 0;
    std::atomic<bool> initialised{false};
    uint32_t processingSetups = 1;
    std::atomic<bool> stateLoading{false};
    bool tornDown = false;
    CAudioCustomPropInitFactory customPropInitFactory{this};
    std::vector<std::unique_ptr<Core::ICommand>> dirtyCallbacks;
    // Notified on whichever thread changes an input object, the model or the I/O selection.
    System::CMTEventProvider stateChangedEvent;
    System::CMTEventProvider ioConfigReinitialisedEvent;
    std::atomic<int32_t> displayNamesChanged{0};
    // Set by Connect and cleared by the teardown while the watchdog may read it.
    std::atomic<Core::ICommand*> processingHost{nullptr};
    InputParams* inputParams = nullptr;
    OutputParams* outputParams = nullptr;
    // The given input parameters that are thread-safe, where the audio thread uses their
    // non-waiting operations; null entries for plain ones (a host that drives everything
    // from one thread).
    std::vector<DataModel::Objects::CMTCaptureParam*> safeInputParams;
    // Input parameter changes so far (any thread, counted by a listener after each store),
    // and the count the last block's gathering saw (audio thread). A block whose count is
    // unchanged has no new parameter value to collect.
    std::atomic<uint64_t> inputParamChanges{1};
    uint64_t inputParamChangesSeen = 0;
    // Set by Connect when every input parameter has the counting listener.
    bool allInputParamsCounted = false;
    std::vector<DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>*> countedInputParams;
    // The same for the input objects: a store marks its object dirty and then counts, so a
    // block whose count is unchanged since a full pass has no dirty object to take.
    std::atomic<uint64_t> inputObjectChanges{1};
    uint64_t inputObjectChangesSeen = 0;
    bool inputObjectsCounted = false;
    Core::ICommand* stateReceiver = nullptr;
    CAudioPluginConfigurationBlock configurationBlock;
    char formatName[256] = {};

    // Commands bound to member functions.
    Core::TCommand<CAudioPluginInternalsBase> guiIdleCommand{this, &CAudioPluginInternalsBase::GUIIdleWork};
    Core::TCommand<CAudioPluginInternalsBase> customPropertiesWorkCommand{
        this, &CAudioPluginInternalsBase::CustomPropertiesWork};
    Core::TCommand<CAudioPluginInternalsBase> midiPresetRequestsCommand{
        this, &CAudioPluginInternalsBase::ApplyPendingMIDIRequests};
    Core::TCommand<CAudioPluginInternalsBase> stateChangedForwarder{this,
                                                                    &CAudioPluginInternalsBase::ForwardStateChanged};
    Core::TCommand<CAudioPluginInternalsBase> displayNameChangedCommand{
        this, &CAudioPluginInternalsBase::DisplayNameChanged};
    Core::TCommand<CAudioPluginInternalsBase> programChannelMirror{
        this, &CAudioPluginInternalsBase::ProgramChangeChannelChanged};
    Core::TCommand<CAudioPluginInternalsBase> cycleInBankMirror{this, &CAudioPluginInternalsBase::CycleInBankChanged};
    Core::TCommand<CAudioPluginInternalsBase> inputParamCounter{this, &CAudioPluginInternalsBase::InputParamChanged};
    Core::TCommand<CAudioPluginInternalsBase> inputObjectCounter{this, &CAudioPluginInternalsBase::InputObjectChanged};
    // Owned listeners and timer commands (timers own theirs until the teardown removes them).
    std::unique_ptr<Core::ICommand> inputCCDefaultsListener;
    std::unique_ptr<Core::ICommand> outputCCDefaultsListener;
    std::unique_ptr<Core::ICommand> refreshRateListener;
    std::unique_ptr<Core::ICommand> midiOutDefaultListener;
    std::unique_ptr<Core::ICommand> ioConfigListener;
    Core::ICommand* objectsFlushTimer = nullptr;
    Core::ICommand* watchdogTimer = nullptr;
    Core::ICommand* midiPresetRequestsTimer = nullptr;

    // Locks.
    System::CCriticalSection inputObjectsLock;
    System::CCriticalSection dspStateLock;
    System::CCriticalSection outputObjectsLock;
    System::CCriticalSection presetsLock;
};

} // namespace Velmo::Audio::Plugin
