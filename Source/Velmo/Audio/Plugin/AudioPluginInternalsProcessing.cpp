// Block processing of the plug-in internals: preparation, the steps around each audio block,
// the collection of changed inputs with ramps and slope limits, the CPU meter, the DSP-state
// capture and the paced refresh of outputs. The block steps run on the audio thread and
// allocate nothing; they wait only for the processing lock.

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// The natural logarithm of 10; the CPU meter uses it to express a decay to one tenth over a given
// time.
constexpr double Ln10 = 2.302585092994046;

// Busses needed for `channels` channels: taken in order until their channels reach the
// count; when they never do, one bus when the other direction has busses.
int BussesFor(const Containers::IConstVector<DSP::IBusInfo>& buses,
              const Containers::IConstVector<DSP::IBusInfo>& otherBuses, int channels)
{
    // With busses of 2, 2 and 2 channels and a count of 4, the sum runs 2, 4 and the result is 2.
    // A count of 0 takes one bus as soon as there is one, because the first sum already satisfies
    // the test.
    int sum = 0;
    for (int i = 0; i < buses.GetCount(); ++i)
    {
        sum += buses.GetAt(i)->GetChannelsCount();
        if (sum >= channels)
            return i + 1;
    }
    if (channels == 0 && buses.GetCount() == 0)
        return 0;
    // Reached when the busses hold too few channels, or when there are none although channels are
    // asked for.
    return otherBuses.GetCount() > 0 ? 1 : 0;
}

// Reads a read-only param attribute of `metadata`; false when absent.
bool ReadParamAttribute(const Runtime::INamedObjectsFactory* metadata, const char* name,
                        System::IThreadInvoker* context, double& value)
{
    // The object belongs to the factory: it is created and destroyed through the same interface
    // id. When the attribute is absent, value is left as it was, so callers may use it only after
    // a true result.
    void* object = metadata->CreateObject(name, DataModel::InterfaceIds::ConstCaptureParam, context);
    if (!object)
        return false;
    value = static_cast<DataModel::IConstCaptureParam*>(object)->GetValue();
    metadata->DestroyObject(object, DataModel::InterfaceIds::ConstCaptureParam);
    return true;
}

// Hands the changed entries of one kind of input objects to the end set; true when any.
template <class Factories, class Items>
bool TakeChangedObjects(Factories& factories, Items& items, Containers::IVector<Core::IDirty>& flags)
{
    bool changed = false;
    // The two sides can differ in length, so only the indices they share are walked.
    const int count = std::min(factories.GetCount(), items.GetCount());
    for (int i = 0; i < count; ++i)
    {
        auto& factory = factories[i];
        if (!factory.IsDirty())
            continue;
        // The end set gets the item and its flag before the factory's own flag is cleared. The
        // callers hold inputObjectsLock around this, so a change is handed over once and is not
        // picked up again in the next block.
        items.SetValue(i, factory.GetCurrentItem());
        flags.GetAt(i)->SetDirty();
        factory.ClearDirty();
        changed = true;
    }
    return changed;
}

// Copies the core's changed output objects of one kind into their capture objects and
// remembers which ones changed.
template <class Factories, class Values>
void TakeChangedOutputs(Factories& factories, const Values& values, DSP::DirtyFlags& flags)
{
    const int count = std::min({factories.GetCount(), values.GetCount(), flags.GetCount()});
    for (int i = 0; i < count; ++i)
    {
        // An entry may have no flag at all; it is then treated as unchanged.
        Core::IDirty* flag = flags.GetAt(i);
        if (!flag || !flag->IsDirty())
            continue;
        flag->ClearDirty();
        // Some collections return a pointer and others a reference; the branch is chosen at
        // compile time so that SetValueReference gets a pointer in both cases.
        if constexpr (std::is_pointer_v<decltype(values.GetValue(i))>)
            factories[i].SetValueReference(values.GetValue(i));
        else
            factories[i].SetValueReference(&values.GetValue(i));
    }
}

// Under the output lock: every factory whose own dirty flag is set (by this refresh, by an
// earlier one, or since construction) is marked for notification and its flag cleared.
template <class Factories>
void MarkDirtyOutputs(Factories& factories, std::vector<char>& marks)
{
    // A mark is only ever set here. Marks left by a refresh that could not notify therefore
    // survive and join the new ones.
    const int count = std::min(factories.GetCount(), int(marks.size()));
    for (int i = 0; i < count; ++i)
        if (factories[i].IsDirty())
        {
            factories[i].ClearDirty();
            marks[size_t(i)] = 1;
        }
}

// After the output lock: notifies the marked factories. Without `wait` an event whose lock
// another thread holds is skipped and stays marked for a later refresh; false then.
template <class Factories>
bool NotifyMarked(Factories& factories, std::vector<char>& marks, bool wait)
{
    bool all = true;
    for (size_t i = 0; i < marks.size(); ++i)
    {
        if (!marks[i])
            continue;
        System::CMTEventProvider& event = factories[int(i)].GetValueChangedEvent();
        if (wait)
            event.Notify();
        else if (!event.TryNotify())
        {
            all = false;
            continue;
        }
        // Cleared only after the notification went out; a skipped event has already left through
        // the continue above and keeps its mark.
        marks[i] = 0;
    }
    return all;
}
} // namespace

// Holds the processing lock from start to end, so no block that takes this lock can run against a
// half-prepared core. The order matters: custom properties are adapted first, then the core is
// initialised, then the full input set is pushed, and only after that are the outputs and the
// latency read back.
void CAudioPluginInternalsBase::PrepareProcessing(double sr, const DSP::CFilterInitConfig& setup)
{
    processingHeartbeat = true;
    processingLock.Lock();
    processingLock.value = true;
    ApplyPendingRefreshRate();
    if (configurationBlock.hasCpuMeter && IsGUIConnected())
        cpuWatch.Start();
    ++processingSetups;

    sampleRate.SetValue(sr);
    maxBlockSize.SetValue(setup.maxBlockSize < 0 ? 0.0 : double(setup.maxBlockSize));
    // One block plus half a second, in samples: 512 at 48000 Hz gives 512 + 24000 = 24512.
    captureHold = int32_t(maxBlockSize.GetValue() + sr * 0.5);

    if (dspCore)
        propertiesVariations.Init(*dspCore, setup.rampOrders);
    InputParamChanged(); // the next gathering reads every parameter
    InputObjectChanged(); // and looks at every object
    outputDataSync.SetSampleRate(sr);

    if (setup.applyDefaults)
        ApplyInitialPresetState();

    if (dspCore)
    {
        // The kept copy has applyDefaults cleared, so a later preparation from it would not run
        // ApplyInitialPresetState again. It also keeps the caller's own configuration index and
        // channel counts, because the selection below changes only the local config.
        processingSetup = setup;
        processingSetup.applyDefaults = false;
        DSP::CFilterInitConfig config = processingSetup;

        const DSP::IProcessInfo& info = dspCore->GetProcessInfo();
        const auto& configurations = info.GetIOConfigurations();
        const int selected = selectedIOConfig.GetValue();
        // Negative selections other than -1 are refused by the state reader; any other is
        // ignored here like one beyond the configurations.
        if (configurationBlock.hasAudioIOConfig && selected >= 0 && selected < configurations.GetCount())
        {
            const DSP::IIOConfiguration* chosen = configurations.GetAt(selected);
            config.ioConfigurationIndex = selected;
            config.inputsCount = chosen->GetInputs().GetCount();
            config.outputsCount = chosen->GetOutputs().GetCount();
        }
        // The process info itself serves as the fallback configuration when the index points to
        // none of the listed ones.
        const DSP::IIOConfiguration* io = &info;
        if (config.ioConfigurationIndex >= 0 && config.ioConfigurationIndex < configurations.GetCount())
            io = configurations.GetAt(config.ioConfigurationIndex);
        // A count of -1 means that the caller leaves it open, and the configuration's own channel
        // count is used.
        const int inputs = config.inputsCount == -1 ? io->GetInputs().GetCount() : config.inputsCount;
        const int outputs = config.outputsCount == -1 ? io->GetOutputs().GetCount() : config.outputsCount;
        connectedInputsCount.SetValue(inputs);
        connectedOutputsCount.SetValue(outputs);
        inputBussesCount.SetValue(BussesFor(io->GetInputBuses(), io->GetOutputBuses(), inputs));
        outputBussesCount.SetValue(BussesFor(io->GetOutputBuses(), io->GetInputBuses(), outputs));

        UpdateCustomPropertiesForSetup(sr);

        // Init may change the output objects and the DSP state, so both locks are held around it.
        // The output lock is taken before the state lock here and in UninitializeProcessing; keep
        // the two in the same order.
        outputObjectsLock.Lock();
        if (hasDSPState)
            dspStateLock.Lock();
        dspCore->Init(sr, config);
        if (hasDSPState)
            dspStateLock.Unlock();
        outputObjectsLock.Unlock();

        // The limits are divided by the sample rate, so a rate of zero or less leaves the earlier
        // ones in place.
        if (sr > 0)
            ComputeSlopeLimits(sr);
    }

    bypassManager.Init(dspCore, sr, setup.maxBlockSize);
    bypassManager.SetFadeTime(10.0);

    // Clearing inputsPushedOnce makes the next gathering mark every input dirty, so the freshly
    // initialised core receives the whole set and not just differences. Clearing rampsArmed makes
    // values apply without ramps until a block with samples has passed.
    inputsPushedOnce = false;
    rampsArmed = false;
    PushInputsToCore();

    if (dspCore)
        dspCore->UpdateOutputParams();
    // Waits for the locks, so that no output change of the preparation is left for a later
    // refresh.
    RefreshOutputObjects(true);

    ResetMIDIOutputMemories();

    initialised = true;
    // The watch was started only if the GUI was connected at that moment, so its own running flag
    // decides, not a second look at the GUI.
    if (configurationBlock.hasCpuMeter && cpuWatch.running)
        cpuWatch.Stop();
    SetLatencyNow(dspCore ? dspCore->GetLatency() : 0);
    processingLock.Unlock();
    processingHeartbeat = true;
}

// Replaces those custom property values that depend on the sample rate or on the audio setup. A
// value is never altered in place: a clone is adjusted and then handed to the entry. Must run
// before the inputs are pushed, so that the core gets the adapted values.
void CAudioPluginInternalsBase::UpdateCustomPropertiesForSetup(double sr)
{
    const DSP::CAudioInitRecord description = GetProcessingDescription();
    inputObjectsLock.Lock();
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
    {
        auto& entry = (*inputCustomProperties)[i];
        Core::IRefCountItem<const DataModel::Objects::IDynamicPropertyValue&>* item = entry.GetCurrentItem();
        if (!item)
            continue;
        const DataModel::Objects::IDynamicPropertyValue& current = item->GetValue();
        const auto* rate = static_cast<const DSP::ISampleRate*>(current.GetInterface(DSP::ISampleRate::InterfaceId));
        const bool hasInit = current.GetInterface(DSP::IAudioInit::InterfaceId) != nullptr;
        // Values offering neither interface do not depend on the setup and stay as they are.
        if (!rate && !hasInit)
            continue;
        const bool rateDiffers = rate && rate->GetSampleRate() != sr;
        // A value that only carries a rate is skipped when the rate already matches; one with an
        // init interface is rebuilt at each preparation.
        if (!rateDiffers && !hasInit)
            continue;
        DataModel::Objects::IDynamicPropertyValue* copy = current.Clone();
        if (!copy)
            continue;
        if (rateDiffers)
            if (auto* copyRate = static_cast<DSP::ISampleRate*>(copy->GetInterface(DSP::ISampleRate::InterfaceId)))
                copyRate->SetSampleRate(sr);
        // Comes after the rate has been set on the copy, so the initialisation works with the new
        // rate.
        if (auto* init = static_cast<DSP::IAudioInit*>(copy->GetInterface(DSP::IAudioInit::InterfaceId)))
            init->Init(description);
        entry.TakeValue(*copy);
    }
    inputObjectsLock.Unlock();
}

// Turns the slope attributes, given per second, into limits per sample. At 48000 Hz a max_slope of
// 480 gives 0.01 in both directions; a min_slope of -960 then replaces the downward limit with
// 0.02. Downward limits are thus stored as positive amounts. Requires a core and a rate above
// zero.
void CAudioPluginInternalsBase::ComputeSlopeLimits(double sr)
{
    const ParamInfos& infos = dspCore->GetInputParamInfos();
    const int count = std::min(infos.GetCount(), maxUpSlopes.GetCount());
    System::CMessageLoopThread* lookupContext = messageLoopThread.GetInstance();
    for (int i = 0; i < count; ++i)
    {
        // Both limits are reset first, so a parameter without slope attributes does not keep
        // values from an earlier preparation.
        maxUpSlopes.SetValue(i, 0.0);
        maxDownSlopes.SetValue(i, 0.0);
        const Runtime::INamedObjectsFactory* metadata = infos.GetAt(i)->GetMetadata();
        if (!metadata)
            continue;
        double slope = 0.0;
        if (ReadParamAttribute(metadata, "max_slope", lookupContext, slope))
        {
            maxUpSlopes.SetValue(i, slope / sr);
            maxDownSlopes.SetValue(i, slope / sr);
        }
        // Read after max_slope on purpose: it overrides only the downward limit that max_slope has
        // just set for both directions.
        if (ReadParamAttribute(metadata, "min_slope", lookupContext, slope))
            maxDownSlopes.SetValue(i, -slope / sr);
    }
}

// Mirrors the lock order of PrepareProcessing around the core's Uninit, and publishes the latency
// the core reports afterwards, or 0 without a core.
void CAudioPluginInternalsBase::UninitializeProcessing()
{
    processingHeartbeat = true;
    processingLock.Lock();
    processingLock.value = true;
    ++processingSetups;
    if (configurationBlock.hasCpuMeter && IsGUIConnected())
        cpuWatch.Start();
    if (dspCore)
    {
        outputObjectsLock.Lock();
        if (hasDSPState)
            dspStateLock.Lock();
        dspCore->Uninit();
        if (hasDSPState)
            dspStateLock.Unlock();
        outputObjectsLock.Unlock();
    }
    if (configurationBlock.hasCpuMeter && cpuWatch.running)
        cpuWatch.Stop();
    SetLatencyNow(dspCore ? dspCore->GetLatency() : 0);
    processingLock.Unlock();
    processingHeartbeat = true;
}

// Opens a measurement that MeasureCPULoad closes; the counter is read last so that the flag's
// store is not part of the measured time.
void CAudioPluginInternalsBase::StartCPUWatch()
{
    cpuWatch.running = true;
    cpuWatch.startCount = System::CPreciseCPUWatch::ReadCounter();
}

// Moves the buffered events due within the block to blockEvents and tells whether there were any.
// SeekTo selects them, and they must be passed on before AdvanceTime moves the buffer past the
// block.
bool CAudioPluginInternalsBase::TakeDueMIDIEvents(MIDI::IMIDITarget& blockEvents, int samplesCount)
{
    midiInputBuffer.SeekTo(samplesCount);
    const auto& due = midiInputBuffer.GetEvents();
    const int count = due.GetCount();
    for (int i = 0; i < count; ++i)
        blockEvents.ReceiveEvent(*due.GetAt(i));
    midiInputBuffer.AdvanceTime(samplesCount);
    return count > 0;
}

// Compares the current inputs with the end set and marks the differences dirty; true when the core
// has something to take. Callers hold inputObjectsLock. An entry of values, where given, takes
// precedence over the parameter object with the same index.
bool CAudioPluginInternalsBase::GatherInputChanges(const double* const* values)
{
    if (!dspCore)
        return false;
    DSP::CFilterProperties& end = propertiesVariations.GetEnd();
    bool changed = false;

    auto& params = end.GetParamValues();
    auto& paramFlags = end.GetDirtyFlags(DSP::FilterObjectParams);
    const int paramCount = std::min(params.GetCount(), paramFlags.GetCount());
    const int objectCount = inputParams ? inputParams->GetCount() : 0;
    // Read before the values: a store after this point counts again and is read next block.
    const uint64_t changes = inputParamChanges.load(std::memory_order_acquire);
    // The loop can be skipped only when no direct values are passed, each parameter store is known
    // to be counted, and the count has not moved.
    const bool unchanged = !values && allInputParamsCounted && changes == inputParamChangesSeen;
    inputParamChangesSeen = changes;
    for (int i = 0; i < paramCount && !unchanged; ++i)
    {
        // The core's parameter i is the plug-in's parameter i + 1; index 0 of the plug-in has no
        // counterpart in the core.
        const int pluginIndex = i + 1;
        double value;
        if (values && values[pluginIndex])
            value = *values[pluginIndex];
        else if (pluginIndex < objectCount && inputParams->GetAt(pluginIndex) != nullptr)
            value = inputParams->GetAt(pluginIndex)->GetValue();
        else
            continue;
        // Comparing with the end set filters out stores that repeat the same value, so they mark
        // nothing dirty.
        if (value != params.GetValue(i))
        {
            params.SetValue(i, value);
            paramFlags.GetAt(i)->SetDirty();
            changed = true;
        }
    }

    // Read before the dirty flags, as above: every object stored since the last full pass has
    // counted, and one counted after this point is taken next block.
    const uint64_t objectChanges = inputObjectChanges.load(std::memory_order_acquire);
    if (!inputObjectsCounted || objectChanges != inputObjectChangesSeen)
    {
        inputObjectChangesSeen = objectChanges;
        changed |= TakeChangedObjects(*inputStrings, end.GetStringValues(), end.GetDirtyFlags(DSP::FilterObjectStrings));
        changed |= TakeChangedObjects(*inputCurves, end.GetCurves(), end.GetDirtyFlags(DSP::FilterObjectCurves));
        changed |= TakeChangedObjects(*inputSurfaces, end.GetSurfaces(), end.GetDirtyFlags(DSP::FilterObjectSurfaces));
        changed |= TakeChangedObjects(*inputCustomProperties, end.GetCustomPropertyValues(),
                                      end.GetDirtyFlags(DSP::FilterObjectCustomProperties));
    }

    // Before the first push, entries equal to the end set are marked as well, because the core has
    // not seen any of them yet.
    if (!inputsPushedOnce)
    {
        for (int kind = 0; kind < DSP::FilterObjectKindsCount; ++kind)
        {
            auto& flags = end.GetDirtyFlags(kind);
            for (int i = 0; i < flags.GetCount(); ++i)
                flags.GetAt(i)->SetDirty();
        }
        changed = true;
    }
    return changed;
}

const DSP::IConstFilterPropertiesVariations*
CAudioPluginInternalsBase::GatherAndCollectInputChanges(int samplesCount, const double* const* values)
{
    const DSP::IConstFilterPropertiesVariations* result = nullptr;
    // The audio thread does not wait here. If another thread holds the lock, the result is null;
    // counters and dirty flags are untouched, so the changes are found again in the next block.
    if (inputObjectsLock.TryLock())
    {
        if (GatherInputChanges(values))
        {
            if (rampsArmed)
                propertiesVariations.ComputeRamps(samplesCount, &maxUpSlopes, &maxDownSlopes);
            else
                propertiesVariations.ApplyTo(false);
            result = &propertiesVariations;
        }
        // The exchange ensures that one state read leads to one restore. It happens under the
        // input lock, which DeSerialize holds while it fills the state object.
        if (dspStateRestorePending.exchange(false) && dspCore)
            dspCore->RestoreDSPState();
        inputObjectsLock.Unlock();
    }
    // Set even when the lock was busy; a block of zero samples does not arm the ramps.
    rampsArmed = rampsArmed || samplesCount > 0;
    return result;
}

// Called once the core has taken the gathered values, as PushInputsToCore does after UpdateInputs.
void CAudioPluginInternalsBase::CommitInputChanges() { propertiesVariations.ApplyTo(true); }

// The counterpart of GatherAndCollectInputChanges outside a block: it waits for the lock and
// passes the end values straight to the core, with no ramps. A pending DSP state is restored
// first, then the inputs are updated.
void CAudioPluginInternalsBase::PushInputsToCore()
{
    inputObjectsLock.Lock();
    const bool changed = GatherInputChanges(nullptr);
    if (dspStateRestorePending.exchange(false) && dspCore)
        dspCore->RestoreDSPState();
    if (changed && dspCore)
    {
        inputsPushedOnce = true;
        dspCore->UpdateInputs(*propertiesVariations.GetEndProperties());
    }
    inputObjectsLock.Unlock();
    CommitInputChanges();
}

void CAudioPluginInternalsBase::SaveDSPStateIfFree()
{
    // Gives up when the lock is held, for instance by Serialize while it writes the state; the
    // capture is then simply left out this time.
    if (!dspCore || !dspStateLock.TryLock())
        return;
    // A state that was read but not yet restored still sits in the core's state object, and a
    // capture now would overwrite it.
    if (!dspStateRestorePending)
        dspCore->SaveDSPState();
    dspStateLock.Unlock();
}

// The core's own sync takes precedence; the internals' one is used only when the core offers none.
DSP::IOutputDataSync& CAudioPluginInternalsBase::GetOutputSync()
{
    if (DSP::IOutputDataSync* own = GetCoreOutputSync())
        return *own;
    return outputDataSync;
}

// Works in two steps: under the output lock it takes the changes and marks them, and after the
// lock it notifies. False means that a lock or an event was busy and the refresh must be tried
// again; with wait set it does not return false.
bool CAudioPluginInternalsBase::RefreshOutputObjects(bool wait)
{
    if (!dspCore)
        return true;
    privateOutputParams->Update(dspCore->GetSecondaryOutputParamValues());
    if (!HasOutputObjects())
        return true;
    if (wait)
        outputObjectsLock.Lock();
    else if (!outputObjectsLock.TryLock())
        return false;
    dspCore->UpdateOutputObjects();
    TakeChangedOutputs(*outputStrings, dspCore->GetOutputStringValues(), dspCore->GetOutputStringDirtyFlags());
    TakeChangedOutputs(*outputCurves, dspCore->GetOutputCurves(), dspCore->GetOutputCurveDirtyFlags());
    TakeChangedOutputs(*outputSurfaces, dspCore->GetOutputSurfaces(), dspCore->GetOutputSurfaceDirtyFlags());
    TakeChangedOutputs(*outputCustomProperties, dspCore->GetOutputCustomPropertyValues(),
                       dspCore->GetOutputCustomPropertyDirtyFlags());
    MarkDirtyOutputs(*outputStrings, outputMarks[0]);
    MarkDirtyOutputs(*outputCurves, outputMarks[1]);
    MarkDirtyOutputs(*outputSurfaces, outputMarks[2]);
    MarkDirtyOutputs(*outputCustomProperties, outputMarks[3]);
    outputObjectsLock.Unlock();
    // The call stands before "&& notified" so that each kind is attempted even when an earlier one
    // could not be notified.
    bool notified = NotifyMarked(*outputStrings, outputMarks[0], wait);
    notified = NotifyMarked(*outputCurves, outputMarks[1], wait) && notified;
    notified = NotifyMarked(*outputSurfaces, outputMarks[2], wait) && notified;
    notified = NotifyMarked(*outputCustomProperties, outputMarks[3], wait) && notified;
    return notified;
}

bool CAudioPluginInternalsBase::RefreshDueOutputs(DSP::IOutputDataSync& sync)
{
    sync.ResetElapsed();
    if (dspCore)
        dspCore->UpdateOutputParams();
    // A refresh that met a busy lock is remembered here, since the elapsed time has already been
    // reset and would not ask for it again soon.
    outputRefreshPending = !RefreshOutputObjects(false);
    return true;
}

// Load is the share of a block's duration spent computing. At 48000 Hz with 480 samples there are
// 100 blocks per second; 2 ms of work gives 2 * 0.001 * 100 = 0.2. The watch is closed even when
// the GUI is not connected, but the meter values then stay as they are.
void CAudioPluginInternalsBase::MeasureCPULoad(int samplesCount)
{
    if (cpuWatch.running)
    {
        cpuWatch.stopCount = System::CPreciseCPUWatch::ReadCounter();
        cpuWatch.running = false;
    }
    const double rate = sampleRate.GetValue();
    if (samplesCount > 0 && IsGUIConnected() && rate != 0.0)
    {
        // Subtracting the overhead of the watch can fall below zero for very short blocks, hence
        // the floor at 0.
        const double elapsed =
            double(std::max<int64_t>(0, cpuWatch.stopCount - cpuWatch.startCount - cpuWatch.overhead));
        const double blocksPerSecond = rate / samplesCount;
        const double load = elapsed * 1000.0 / double(cpuWatch.frequency) * 0.001 * blocksPerSecond;
        // One-pole smoothing whose distance to a steady load shrinks to a tenth in 1.5 seconds. At
        // 100 blocks per second the exponent is 2.3026 / -150, so k is about 0.985.
        const double k = std::exp(Ln10 / (blocksPerSecond * -1.5));
        cpuLoad.store(k * (cpuLoad.load(std::memory_order_relaxed) - load) + load, std::memory_order_relaxed);

        // The peak is held for two seconds of blocks, 200 at 100 blocks per second, before it may
        // fall. A higher load restarts the count.
        const int hold = int(2.0 * blocksPerSecond);
        const double release = std::pow(10.0, -double(int(6.0 * blocksPerSecond)));
        const double magnitude = std::fabs(load);
        double maxLoad = maxCpuLoad.load(std::memory_order_relaxed);
        if (magnitude > maxLoad)
        {
            maxHoldCount = 0;
            maxLoad = magnitude;
        }
        else if (maxHoldCount < hold)
            ++maxHoldCount;
        else
            maxLoad = (maxLoad - magnitude) * release + magnitude;
        // Above 1.0 the block took longer than the time it covers. The flag is only set here,
        // never cleared.
        if (magnitude > 1.0)
            overloaded.store(true, std::memory_order_relaxed);
        // Values close to the smallest normal double become 0, which keeps slow denormal
        // arithmetic out of later blocks.
        if (std::fabs(maxLoad) < std::ldexp(1.0, -1021))
            maxLoad = 0.0;
        maxCpuLoad.store(maxLoad, std::memory_order_relaxed);
    }
}

// Does the upkeep of a block while no audio is processed: inputs, DSP state, outputs and latency.
// It waits for the input and state locks, which the block steps only try.
void CAudioPluginInternalsBase::IdleProcess()
{
    PushInputsToCore();
    // PushInputsToCore has already handed over a pending restore, so this capture reflects the
    // restored state.
    if (hasDSPState && dspCore)
    {
        dspStateLock.Lock();
        dspCore->SaveDSPState();
        dspStateLock.Unlock();
    }
    DSP::IOutputDataSync& sync = GetOutputSync();
    if (sync.IsOutputDue())
    {
        sync.ResetElapsed();
        if (dspCore)
            dspCore->UpdateOutputParams();
        if (Core::ICommand* host = processingHost.load())
            host->Execute();
        outputRefreshPending = !RefreshOutputObjects(false);
    }
    // Also picks up a refresh that an earlier call could not complete, even when no new one is
    // due.
    if (outputRefreshPending)
        outputRefreshPending = !RefreshOutputObjects(false);
    SetLatencyNow(dspCore ? dspCore->GetLatency() : 0);
}

// Publishes a latency directly and drops one still pending, so that an older value cannot replace
// this one afterwards.
void CAudioPluginInternalsBase::SetLatencyNow(int32_t value)
{
    latencyLock.Lock();
    pendingLatency.store(kNoPendingLatency, std::memory_order_relaxed);
    knownLatency = value;
    latency.SetValue(value);
    latencyLock.Unlock();
}

void CAudioPluginInternalsBase::PublishPendingLatency()
{
    // A cheap look without the lock for the usual case that nothing is pending.
    if (pendingLatency.load(std::memory_order_relaxed) == kNoPendingLatency)
        return;
    latencyLock.Lock();
    // Taken again under the lock, because SetLatencyNow may have dropped the value since the first
    // look.
    const int32_t value = pendingLatency.exchange(kNoPendingLatency, std::memory_order_acquire);
    if (value != kNoPendingLatency)
        latency.SetValue(value);
    latencyLock.Unlock();
}

} // namespace Velmo::Audio::Plugin
