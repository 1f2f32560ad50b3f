// Connection of the plug-in internals to the host adapter and the GUI, their periodic work on
// the plug-in message-loop thread, the deferred work for the main thread, the listeners on
// the global defaults and the selected I/O configuration, and the teardown.

#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"
#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/ItemDirtyCallback.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/Plugin/SelfPluginValue.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/GUI/MainThreadInvoker.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/System/Thread.h"

#include <memory>
#include <mutex>

namespace Velmo::Audio::Plugin
{

namespace
{
// Ties the input factories, the parameters and the GUI record to their listeners, keeps them
// serviced, and undoes the ties in a fixed order. Connect moves the change counters from the
// previous parameters to the new ones, then fills the record that the model and the GUI receive.
// Periodic steps release pending input objects, apply MIDI preset requests and run an idle step
// while no processing is active. Work for the main thread goes through mainThreadInvoker, read and
// reset under invokerMutex, with GUIIdleWork as the fallback when the invoker has no window.
// Teardown silences listeners and timers first and deletes dspCore once nothing here needs it.
template <class Factories>
void AddDirtyCallbacks(Factories& factories, Core::ICommand* receiver,
                       std::vector<std::unique_ptr<Core::ICommand>>& callbacks)
{
    using Factory = typename Factories::Factory;
    for (int i = 0; i < factories.GetCount(); ++i)
    {
        // The callback is built with its own factory, so the one shared receiver can be told which
        // object changed.
        auto callback = std::make_unique<TItemDirtyCallback<Factory>>(receiver, &factories[i]);
        factories[i].GetValueChangedEvent().AddListener(*callback);
        // Moving the unique_ptr leaves the callback at its address, so the reference given to
        // AddListener stays good.
        callbacks.push_back(std::move(callback));
    }
}

template <class Factories>
void AddListenerToEach(Factories& factories, Core::ICommand& listener)
{
    for (int i = 0; i < factories.GetCount(); ++i)
        factories[i].GetValueChangedEvent().AddListener(listener);
}

template <class Factories>
void RemoveListenerFromEach(Factories& factories, Core::ICommand& listener)
{
    for (int i = 0; i < factories.GetCount(); ++i)
        factories[i].GetValueChangedEvent().RemoveListener(listener);
}

template <class Factories>
void ReleasePending(Factories& factories)
{
    for (int i = 0; i < factories.GetCount(); ++i)
        factories[i].ReleasePendingItems();
}
} // namespace

// Can be given null for the parameters and for the receiver. The old counters must come off before
// inputParams is replaced, and the record must be filled before the model and the GUI get it,
// since both are handed the same guiConnections object.
void CAudioPluginInternalsBase::Connect(InputParams* inputs, OutputParams* outputs, Core::ICommand* receiver,
                                        Core::ICommand* host)
{
    StopCountingInputParams();
    inputParams = inputs;
    outputParams = outputs;
    CountInputParamChanges(inputs);
    // Entries stay null where a parameter is not a CMTCaptureParam. ApplyMIDIParamValue reads that
    // null as the sign to use the plain capture calls instead of the Try ones. With null inputs
    // the table is empty, so the loop never touches the pointer.
    safeInputParams.assign(size_t(inputs ? inputs->GetCount() : 0), nullptr);
    for (size_t i = 0; i < safeInputParams.size(); ++i)
        safeInputParams[i] = dynamic_cast<DataModel::Objects::CMTCaptureParam*>(inputs->GetAt(int(i)));
    FillGUIConnections();

    model->Connect(guiConnections.get());
    if (pluginGUI)
        pluginGUI->Connect(guiConnections.get());

    stateReceiver = receiver;
    if (receiver)
    {
        AddDirtyCallbacks(*inputStrings, receiver, dirtyCallbacks);
        AddDirtyCallbacks(*inputCurves, receiver, dirtyCallbacks);
        AddDirtyCallbacks(*inputSurfaces, receiver, dirtyCallbacks);
        AddDirtyCallbacks(*inputCustomProperties, receiver, dirtyCallbacks);
    }
    processingHost = host;

    // Input custom properties marked "self_plugin" hold the plug-in itself: a plug-in object
    // over these internals, inside a built-in plug-in value under the self-plug-in id.
    if (inputCustomProperties)
        for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
        {
            auto& factory = (*inputCustomProperties)[i];
            double selfPlugin = 0.0;
            // A missing attribute and a value of 0 are treated alike: the property keeps the value
            // it has.
            if (!DataModel::ReadParamAttribute(factory.GetInfo().GetMetadata(), "self_plugin", selfPlugin) ||
                selfPlugin == 0.0)
                continue;
            std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> value(
                MakeSelfPluginValue(new CAudioPluginCoreWrapper(this), configurationBlock.selfPluginId));
            if (value)
                factory.SetValue(*value);
        }
}

// Expects the earlier listeners to be gone already, as Connect ensures through
// StopCountingInputParams; otherwise countedInputParams would list parameters of two connections.
void CAudioPluginInternalsBase::CountInputParamChanges(InputParams* inputs)
{
    const int count = inputs ? inputs->GetCount() : 0;
    countedInputParams.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (auto* param = inputs->GetAt(i))
        {
            param->GetValueChangedEvent().AddListener(inputParamCounter);
            countedInputParams.push_back(param);
        }
    // A null entry cannot be listened to, so the flag then turns false: 5 entries with one null
    // give 4 counted against 5. Null inputs give 0 against 0, which is true.
    allInputParamsCounted = int(countedInputParams.size()) == count;
    // Signalled after the listeners are attached: a value set before that raised no count and
    // would otherwise go unnoticed.
    InputParamChanged(); // the next gathering reads every parameter

    AddListenerToEach(*inputStrings, inputObjectCounter);
    AddListenerToEach(*inputCurves, inputObjectCounter);
    AddListenerToEach(*inputSurfaces, inputObjectCounter);
    AddListenerToEach(*inputCustomProperties, inputObjectCounter);
    inputObjectsCounted = true;
    InputObjectChanged(); // and every object
}

// Works from the stored list and not from inputParams, so listeners come off exactly the
// parameters that received them, which must still be alive at this point. A second call finds an
// empty list and a false flag and does nothing, which lets both Connect and Teardown call it
// freely.
void CAudioPluginInternalsBase::StopCountingInputParams()
{
    for (auto* param : countedInputParams)
        param->GetValueChangedEvent().RemoveListener(inputParamCounter);
    countedInputParams.clear();
    allInputParamsCounted = false;

    if (inputObjectsCounted)
    {
        RemoveListenerFromEach(*inputStrings, inputObjectCounter);
        RemoveListenerFromEach(*inputCurves, inputObjectCounter);
        RemoveListenerFromEach(*inputSurfaces, inputObjectCounter);
        RemoveListenerFromEach(*inputCustomProperties, inputObjectCounter);
    }
    inputObjectsCounted = false;
}

// Most entries are addresses of members, so the GUI sees later changes without a refill. The
// exceptions to watch are inputParams and outputParams, whose pointers are copied: Connect has to
// set them first.
void CAudioPluginInternalsBase::FillGUIConnections()
{
    CGUIConnections& record = *guiConnections;
    record.productInfo = &GetProductInfo();
    record.processInfo = GetProcessInfo();
    // Null tells the GUI side that the feature is absent; the DSP state factory and the CPU meter
    // below follow the same rule.
    record.selectedIOConfiguration = configurationBlock.hasAudioIOConfig ? &selectedIOConfig : nullptr;
    record.connectedInputsCount = &connectedInputsCount;
    record.connectedOutputsCount = &connectedOutputsCount;
    record.inputBussesCount = &inputBussesCount;
    record.outputBussesCount = &outputBussesCount;
    record.latency = &latency;
    record.inputParams = inputParams;
    record.inputStrings = inputStrings.get();
    record.inputCurves = inputCurves.get();
    record.inputSurfaces = inputSurfaces.get();
    record.inputCustomProperties = inputCustomProperties.get();
    record.outputParams = outputParams;
    record.privateOutputParams = privateOutputParams.get();
    record.outputStrings = outputStrings.get();
    record.outputCurves = outputCurves.get();
    record.outputSurfaces = outputSurfaces.get();
    record.outputCustomProperties = outputCustomProperties.get();
    record.pluginModel = model.get();
    record.serializable = this;
    record.historyManager = &history;
    record.midiController = midiController.get();
    record.midiControllerInfo = &midiControllerInfo;
    record.defaultSettings = GetDefaultSettings();
    record.midiInputDefault = &MIDIInputDefault;
    record.midiOutputDefault = &MIDIOutputDefault;
    record.programChangeChannel = &MIDIProgramChangeChannel;
    record.cycleNextPrevPresetInBank = &cycleNextPrevPresetInBank;
    record.presetsManager = this;
    record.dataPaths = GetDataPath();
    record.sampleRate = &sampleRate;
    record.maxBlockSize = &maxBlockSize;
    record.configuration = configurationBlock;
    record.idleCommand = &guiIdleCommand;
    record.customPropertyInitFactory = &customPropInitFactory;
    record.dspStatePropertyFactory = hasDSPState ? this : nullptr;
    record.audioEngineControl = audioEngineControl;
    record.connectNotify = this;
    record.cpuMeter = configurationBlock.hasCpuMeter ? this : nullptr;
}

// Takes the flag set by DisplayNameChanged. Several changes since the last call collapse into one
// true, and of two competing callers just one gets it.
bool CAudioPluginInternalsBase::ConsumeDisplayNamesChanged()
{
    int32_t expected = 1;
    return displayNamesChanged.compare_exchange_strong(expected, 0);
}

// Needs dspCore, whose parameter infos supply the metadata. Slot i belongs to parameter i, and the
// shorter of the two lists sets the limit.
void CAudioPluginInternalsBase::LookUpDisplayNames()
{
    System::CMessageLoopThread* context = messageLoopThread.GetInstance();
    auto lookUp = [&](const ParamInfos& infos, auto& slots) {
        for (int i = 0; i < infos.GetCount() && i < int(slots.size()); ++i)
        {
            const Runtime::INamedObjectsFactory* metadata = infos.GetAt(i)->GetMetadata();
            if (!metadata)
                continue;
            // The result is a void pointer, so the cast below is right only for the interface
            // requested here. Teardown hands the object back to the same metadata under the same
            // id.
            void* object = metadata->CreateObject("display_name", DataModel::InterfaceIds::CaptureString, context);
            auto* name = static_cast<DataModel::ICaptureString*>(object);
            // Stored even when null; a null slot means the parameter has no name object, and
            // Teardown skips it.
            slots[size_t(i)] = name;
            if (name)
                name->GetValueChangedEvent().AddListener(displayNameChangedCommand);
        }
    };
    lookUp(dspCore->GetInputParamInfos(), inputDisplayNames);
    lookUp(dspCore->GetOutputParamInfos(), outputDisplayNames);
}

void CAudioPluginInternalsBase::Teardown()
{
    // Views over these internals kept in copies of "self_plugin" values may outlive them,
    // whoever owns the internals: cut them loose first, also when the teardown already ran.
    CAudioPluginCoreWrapper::DetachAll(this);
    // A repeated call ends here, after the views have been detached again.
    if (tornDown)
        return;

    // Has to run while dspCore exists, because the metadata that created a name object also
    // destroys it. Without a core, or past the end of its infos, the slot just loses its listener
    // and is cleared.
    auto releaseNames = [&](const ParamInfos* infos, auto& slots) {
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (!slots[i])
                continue;
            slots[i]->GetValueChangedEvent().RemoveListener(displayNameChangedCommand);
            const Runtime::INamedObjectsFactory* metadata =
                infos && int(i) < infos->GetCount() ? infos->GetAt(int(i))->GetMetadata() : nullptr;
            if (metadata)
                metadata->DestroyObject(slots[i], DataModel::InterfaceIds::CaptureString);
            slots[i] = nullptr;
        }
    };
    releaseNames(dspCore ? &dspCore->GetInputParamInfos() : nullptr, inputDisplayNames);
    releaseNames(dspCore ? &dspCore->GetOutputParamInfos() : nullptr, outputDisplayNames);

    for (auto& loader : customPropertyLoaders)
        loader->Detach();

    System::CMessageLoopThread* thread = messageLoopThread.GetInstance();
    // The list holds the addresses of the members, so a removed timer also leaves its member null.
    // The timers go early, before the objects that periodic work uses are taken apart.
    for (Core::ICommand** timer : {&objectsFlushTimer, &watchdogTimer, &midiPresetRequestsTimer})
        if (*timer)
        {
            thread->RemoveTimer(*timer, true);
            *timer = nullptr;
        }

    {
        // The GUI thread may still be in its idle work.
        std::lock_guard lock(invokerMutex);
        // From here InvokeOnMainThread returns false and FlushInputObjects releases custom
        // properties on the calling thread.
        mainThreadInvoker.reset();
    }
    // With no host, WatchdogWork stops after publishing the latency and runs no further idle
    // processing.
    processingHost = nullptr;

    if (pluginGUI)
    {
        pluginGUI->GetStateChangedEvent().RemoveListener(stateChangedForwarder);
        pluginGUI->Connect(nullptr);
    }
    model->UnloadModels();
    propertiesVariations.ReleaseObjects();

    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
        (*inputCustomProperties)[i].ClearReleaseThread();
    dirtyCallbacks.clear();

    StopCountingInputParams();
    RemoveListenerFromEach(*inputStrings, stateChangedForwarder);
    RemoveListenerFromEach(*inputCurves, stateChangedForwarder);
    RemoveListenerFromEach(*inputSurfaces, stateChangedForwarder);

    const DataModel::Objects::CEmptyDynamicPropertyValue empty;
    const Runtime::INamedObjectsFactory* context = GetModelObjectContext();
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
    {
        auto& entry = (*inputCustomProperties)[i];
        // The listener comes off before the value is emptied, so the teardown does not announce a
        // state change.
        entry.GetValueChangedEvent().RemoveListener(stateChangedForwarder);
        entry.SetValue(empty);
        // The current item is looked up and disconnected under the entry's lock, so it cannot be
        // exchanged between the two steps by code that honours that lock.
        entry.Lock();
        if (auto* item = entry.GetCurrentItem())
            DisconnectCustomPropertyValue(const_cast<DataModel::Objects::IDynamicPropertyValue*>(&item->GetValue()),
                                          context);
        entry.Unlock();
    }
    for (int i = 0; i < outputCustomProperties->GetCount(); ++i)
    {
        auto& entry = (*outputCustomProperties)[i];
        entry.Lock();
        // These values live in the core, not in the entry, so they are disconnected while the core
        // is still there. The count check covers a core with fewer values than there are entries.
        if (dspCore && i < dspCore->GetOutputCustomPropertyValues().GetCount())
            DisconnectCustomPropertyValue(
                const_cast<DataModel::Objects::IDynamicPropertyValue*>(&dspCore->GetOutputCustomPropertyValues().GetValue(i)),
                context);
        entry.Unlock();
        entry.SetValue(empty);
    }
    selectedIOConfig.GetValueChangedEvent().RemoveListener(stateChangedForwarder);

    // The output strings, curves and surfaces refer to the core's own objects: they are
    // emptied before the core goes, so that no late reader follows a dangling reference.
    outputObjectsLock.Lock();
    for (int i = 0; i < outputStrings->GetCount(); ++i)
        (*outputStrings)[i].SetValueReference(nullptr);
    for (int i = 0; i < outputCurves->GetCount(); ++i)
        (*outputCurves)[i].SetValueReference(nullptr);
    for (int i = 0; i < outputSurfaces->GetCount(); ++i)
        (*outputSurfaces)[i].SetValueReference(nullptr);
    outputObjectsLock.Unlock();
    bypassManager.Init(nullptr, 0.0, 0);
    // The name objects, the output custom values and the output references all depended on the
    // core and are dealt with above; any new step that reads it belongs before this line.
    delete dspCore;
    dspCore = nullptr;

    // Cleared a second time because GUIIdleWork may have run since: with the invoker gone it calls
    // CustomPropertiesWork itself, when so configured, and that sets a release thread again.
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
        (*inputCustomProperties)[i].ClearReleaseThread();
    // The custom properties too are flushed here, whatever the configuration says.
    FlushInputObjects(false);

    model->GetModelChangedEvent().RemoveListener(stateChangedForwarder);
    model->Connect(nullptr);
    // The record outlives this call, so its pointer to the model is cleared along with the model's
    // own connection.
    guiConnections->pluginModel = nullptr;
    tornDown = true;
}

void CAudioPluginInternalsBase::ObjectsFlushWork() { FlushInputObjects(configurationBlock.objectsWorkOnMainThread); }

// Strings, curves and surfaces are released on the calling thread in either case. Custom
// properties go to the main thread when asked for and an invoker exists; otherwise they are
// released here too.
void CAudioPluginInternalsBase::FlushInputObjects(bool customPropertiesOnMainThread)
{
    ReleasePending(*inputStrings);
    ReleasePending(*inputCurves);
    ReleasePending(*inputSurfaces);
    if (customPropertiesOnMainThread)
    {
        std::lock_guard lock(invokerMutex);
        if (mainThreadInvoker)
        {
            // The answer is not examined: while the invoker has no window, GUIIdleWork does this
            // work on its own thread.
            mainThreadInvoker->InvokeAsync(&customPropertiesWorkCommand, 0);
            return;
        }
    }
    ReleasePending(*inputCustomProperties);
}

// Reads the thread id on every call, so the entries follow whichever thread does the work. The id
// is set before the release, which depends on it.
void CAudioPluginInternalsBase::CustomPropertiesWork()
{
    const uint32_t thread = System::CThread::GetCurrentThreadId();
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
    {
        auto& entry = (*inputCustomProperties)[i];
        entry.SetReleaseThread(thread);
        entry.ReleasePendingItems();
    }
}

// Pending latency is published even without a host or during a state load; the rest needs an
// initialised plug-in with a host.
void CAudioPluginInternalsBase::WatchdogWork()
{
    PublishPendingLatency();
    if (!processingHost || !initialised || stateLoading)
        return;
    // Reads and clears the heartbeat in one step, so a beat arriving just afterwards counts for
    // the next run.
    if (processingHeartbeat.exchange(false))
        idleTicks = 0;
    else if (processingLock.value)
    {
        ++idleTicks;
        // The limit is reached on the 30th silent run: 29 * 50 = 1450 does not pass, 30 * 50 =
        // 1500 does. If the lock is taken at that moment the count goes on rising and the next run
        // tries again. Once the flag is dropped, the idle step below can follow in the same run.
        if (idleTicks * 50 > 1499 && processingLock.TryLock())
        {
            idleTicks = 0;
            processingLock.value = false;
            processingLock.Unlock();
        }
    }
    else
        idleTicks = 0;

    if (!processingLock.value && processingLock.TryLock())
    {
        // Tested again under the lock, because processing may have started between the first look
        // and TryLock.
        if (!processingLock.value)
        {
            ApplyPendingRefreshRate();
            // Accounts for a twentieth of a second of samples, for example 2400 at 48000 Hz.
            EndProcess(int(sampleRate.GetValue() * 0.05));
            IdleProcess();
        }
        processingLock.Unlock();
    }
}

// If the main thread is required but no invoker exists, nothing is lost: the requests stay in
// their atomics until GUIIdleWork applies them.
void CAudioPluginInternalsBase::MIDIPresetRequestsWork()
{
    if (!configurationBlock.midiPresetRequestsOnMainThread)
    {
        ApplyPendingMIDIRequests();
        return;
    }
    std::lock_guard lock(invokerMutex);
    if (mainThreadInvoker)
        mainThreadInvoker->InvokeAsync(&midiPresetRequestsCommand, 0);
}

// False when there is no invoker, otherwise whatever InvokeAsync answers; the command is not run
// here as a substitute.
bool CAudioPluginInternalsBase::InvokeOnMainThread(Core::ICommand& command)
{
    std::lock_guard lock(invokerMutex);
    return mainThreadInvoker && mainThreadInvoker->InvokeAsync(&command, 0);
}

void CAudioPluginInternalsBase::GUIIdleWork()
{
    bool invokerWorks = false;
    {
        std::lock_guard lock(invokerMutex);
        // The flag is set only once an invoker is present, so one that appears after the first
        // idle call is still attached to the GUI thread, and attached just once.
        if (!mainThreadInvokerRebound && mainThreadInvoker)
        {
            mainThreadInvokerRebound = true;
            mainThreadInvoker->AttachToCurrentThread();
        }
        invokerWorks = mainThreadInvoker && mainThreadInvoker->HasWindow();
    }
    // Runs after invokerMutex is released. The mutex is not recursive, so work that reached
    // InvokeOnMainThread while it was held would deadlock.
    if (configurationBlock.objectsWorkOnMainThread && !invokerWorks)
        CustomPropertiesWork();
    // Harmless beside an already queued request: ApplyPendingMIDIRequests takes the flags and step
    // counts by atomic exchange, so each request is applied once.
    if (configurationBlock.midiPresetRequestsOnMainThread && !invokerWorks)
        ApplyPendingMIDIRequests();
}

void CAudioPluginInternalsBase::ForwardStateChanged() { stateChangedEvent.Notify(); }

// Leaves a mark for ConsumeDisplayNamesChanged instead of acting at once, so a burst of renames
// costs one update.
void CAudioPluginInternalsBase::DisplayNameChanged() { displayNamesChanged.exchange(1); }

void CAudioPluginInternalsBase::InputCCDefaultsChanged()
{
    IAudioPluginDefaultSettings* defaults = GetDefaultSettings();
    // The defaults get the controller's own list to fill. While the plug-in does not follow the
    // defaults, its own settings stay untouched.
    if (defaults && MIDIInputDefault.GetValue())
        defaults->GetInputCCSettings(midiController->GetInputCCSettings());
}

void CAudioPluginInternalsBase::OutputCCDefaultsChanged()
{
    IAudioPluginDefaultSettings* defaults = GetDefaultSettings();
    if (defaults && MIDIOutputDefault.GetValue())
        defaults->GetOutputCCSettings(midiController->GetOutputCCSettings());
}

void CAudioPluginInternalsBase::MIDIOutDefaultChanged()
{
    IAudioPluginDefaultSettings* defaults = GetDefaultSettings();
    if (defaults && MIDIInputDefault.GetValue())
        midiController->SetMidiOutForInputParamsEnabled(defaults->IsMidiOutForInputParamsEnabled());
}

void CAudioPluginInternalsBase::RefreshRateChanged()
{
    IAudioPluginDefaultSettings* defaults = GetDefaultSettings();
    if (!defaults)
        return;
    // The output clock belongs to whoever holds the processing lock: set it now when nobody
    // does, else the next block or idle step takes the new rate.
    pendingRefreshRate.store(defaults->GetOutputRefreshRate(), std::memory_order_release);
    // The rate is stored before this attempt, so when the lock is busy the value is already
    // waiting for a later holder.
    if (processingLock.TryLock())
    {
        ApplyPendingRefreshRate();
        processingLock.Unlock();
    }
}

// To be called with processingLock held, as both callers here do. A negative number stands for
// nothing pending, so kNoPendingRate must be negative, while a rate of 0 still counts as a
// request.
void CAudioPluginInternalsBase::ApplyPendingRefreshRate()
{
    // A plain look first, which spares the common case the costlier exchange.
    if (pendingRefreshRate.load(std::memory_order_relaxed) < 0.0)
        return;
    // Taking the rate and marking it taken is one step, so a newer rate stored meanwhile is either
    // returned here or left for the next call, not overwritten.
    const double rate = pendingRefreshRate.exchange(kNoPendingRate, std::memory_order_acq_rel);
    if (rate >= 0.0)
        GetOutputSync().SetRefreshRate(rate);
}

void CAudioPluginInternalsBase::SelectedIOConfigChanged()
{
    if (!initialised)
        return;
    // The preparation and the notification both sit between BeginBlock and EndBlock, closed with 0
    // samples because no audio was processed. Listeners hear of the change after PrepareProcessing
    // has returned.
    BeginBlock();
    PrepareProcessing(sampleRate.GetValue(), processingSetup);
    ioConfigReinitialisedEvent.Notify();
    EndBlock(0);
}

} // namespace Velmo::Audio::Plugin
