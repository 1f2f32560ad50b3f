/*
 * Builds one plug-in instance around a DSP core and takes it apart again. The constructor sets up
 * parameter tables, object lists, listeners and presets in an order where later steps read what
 * earlier ones made, and starts the watchdog and MIDI request timers near the end. Default
 * settings come from a settings object shared between instances, so listeners registered there
 * must be removed by the destructor. The remaining methods resolve the default preset mode once
 * the factory presets are scanned, and answer queries with fallbacks for an absent core or absent
 * settings.
 */
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Audio/Plugin/DSPStateProperty.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/Plugin/XMLPresetFile.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/GUI/MainThreadInvoker.h"
#include "Velmo/System/Thread.h"

namespace Velmo::Audio::Plugin
{

using namespace DataModel::Objects;

namespace
{
// The descriptor of the master bypass: plug-in parameter 0, never changed by loading a preset.
CParamInfo MakeBypassInfo()
{
    CParamInfo info(0, 0.0, 1.0, 0.0, "Bypass", "", "", new CEnumToText("Off;On", 0, false));
    auto* metadata = new CMTSharedMetadata();
    metadata->AddLockedAttribute();
    info.TakeMetadata(metadata, 1);
    return info;
}
} // namespace

// Each call makes a new initialiser bound to the owning internals. InitCustomProperties takes one
// per input custom property.
DataModel::Objects::ICustomPropertyInit* CAudioPluginInternalsBase::CAudioCustomPropInitFactory::Create()
{
    return new CAudioPluginCustomPropertyInit(owner);
}

// The core pointer is dereferenced without a null check, and the destructor deletes it, so a
// successful construction takes the core over from the caller.
CAudioPluginInternalsBase::CAudioPluginInternalsBase(const CAudioPluginConfiguration& configuration,
                                                     IStaticSettings* settings, const char* format)
    : dspCore(configuration.dspCore), history(static_cast<Serialization::ISerializable*>(this))
{
    // Parameter lists: the bypass in front of the core's inputs.
    const CParamInfo bypassInfo = MakeBypassInfo();
    bypassParamInfos = std::make_unique<CBypassParamInfos>(1, &bypassInfo);
    // Plug-in indices are shifted by one against the core's: with 3 core inputs the list has 4
    // entries, and core input 0 is plug-in parameter 1.
    inputParamInfos = std::make_unique<CInputParamInfos>(bypassParamInfos.get(), &dspCore->GetInputParamInfos());
    // Points to the list the core returns, with no entry added in front, so output indices equal
    // the core's.
    outputParamInfos = &dspCore->GetOutputParamInfos();

    guiConnections = std::make_unique<CGUIConnections>();
    model = std::make_unique<CAudioPluginModel>(configuration.modelCallback);

    // Includes the bypass, so the MIDI tables below are indexed by plug-in parameter, not by core
    // input.
    const int inputCount = inputParamInfos->GetCount();
    const int outputCount = outputParamInfos->GetCount();
    midiController = std::make_unique<CMIDIController>(inputCount, outputCount);
    midiCaptureCountdown.assign(size_t(inputCount), 0);
    midiDeferredValues.assign(size_t(inputCount), 0.0);
    midiDeferredFlags.assign(size_t(inputCount), 0);
    lastMidiOutputValue.assign(size_t(outputCount), -1);
    // Sixteen entries, one per MIDI channel, for every parameter: 4 parameters give 64 entries.
    // The start value -1 lies outside the controller range 0-127, so it cannot equal a real value.
    lastMidiParamValue.assign(size_t(inputCount) * 16, -1);
    for (int channel = 0; channel < 16; ++channel)
    {
        lastProgramSent[channel] = -1;
        lastBankSent[channel] = -1;
    }

    // Bound to the constructing thread at once, so that work can be invoked on it before a
    // GUI exists; the first GUI idle call moves it to the GUI thread.
    mainThreadInvoker = std::make_unique<GUI::CMainThreadInvoker>();
    mainThreadInvoker->AttachToCurrentThread();
    // Must be set before the GetDefaultSettings call below; with a null pointer that call returns
    // null and every step guarded by `defaults` would be skipped.
    staticSettings = settings;
    audioEngineControl = configuration.audioEngineControl;

    // Counts without the bypass: slope limits and display names are indexed by core input, one
    // less than the plug-in index used by the MIDI tables.
    const int coreInputCount = dspCore->GetInputParamInfos().GetCount();
    maxUpSlopes = DSP::CParamsValues(coreInputCount);
    maxDownSlopes = DSP::CParamsValues(coreInputCount);
    inputDisplayNames.assign(size_t(coreInputCount), nullptr);
    outputDisplayNames.assign(size_t(outputCount), nullptr);

    processingSetup.applyDefaults = true;
    // The -1 entries here lie outside any real size, index or count, so they cannot be taken for a
    // configured value.
    processingSetup.maxBlockSize = -1;
    processingSetup.rampOrders = 2;
    processingSetup.ioConfigurationIndex = -1;
    processingSetup.inputsCount = -1;
    processingSetup.outputsCount = -1;
    processingSetup.reservedFlag = false;

    // Has to precede the private output set-up, InitCustomProperties, HasInputObjects and
    // ForwardStateChanges, which all dereference the lists made here.
    CreateObjectLists();

    // ResolveDefaultPresetMode later rewrites the preset mode in this copy; the caller's
    // configuration stays as it was.
    configurationBlock = configuration;
    // Ownership passes to this object as well: the destructor deletes the GUI.
    pluginGUI = configuration.pluginGUI;

    auto* controllerMetadata = new CMTSharedMetadata();
    CMTSharedMetadata::AddLockedAttributeWithDefault(*controllerMetadata, false);
    midiControllerInfo.TakeMetadata(controllerMetadata, 1);
    midiControllerInfo.SetName("MIDIController");

    // Copied into a member because the GUI record below keeps a pointer to it and must not depend
    // on the caller's descriptor.
    if (configuration.packageInfo)
        packageInfo = *configuration.packageInfo;
    // Zeroing first and copying at most 255 characters keeps the last byte as terminator, so a
    // longer name is cut; a null `format` leaves an empty string.
    std::memset(formatName, 0, sizeof(formatName));
    if (format)
        std::strncpy(formatName, format, sizeof(formatName) - 1);
    guiConnections->SetPluginFormat(formatName);
    guiConnections->packageInfo = &packageInfo;

    privateOutputParams->Init(dspCore->GetSecondaryOutputParamInfos());
    InitCustomProperties();

    IAudioPluginDefaultSettings* defaults = GetDefaultSettings();
    // The listeners are created even without default settings, because the destructor dereferences
    // them whenever it finds settings.
    inputCCDefaultsListener = std::make_unique<Core::TCommand<CAudioPluginInternalsBase>>(
        this, &CAudioPluginInternalsBase::InputCCDefaultsChanged);
    outputCCDefaultsListener = std::make_unique<Core::TCommand<CAudioPluginInternalsBase>>(
        this, &CAudioPluginInternalsBase::OutputCCDefaultsChanged);
    refreshRateListener =
        std::make_unique<Core::TCommand<CAudioPluginInternalsBase>>(this, &CAudioPluginInternalsBase::RefreshRateChanged);
    midiOutDefaultListener = std::make_unique<Core::TCommand<CAudioPluginInternalsBase>>(
        this, &CAudioPluginInternalsBase::MIDIOutDefaultChanged);
    ioConfigListener = std::make_unique<Core::TCommand<CAudioPluginInternalsBase>>(
        this, &CAudioPluginInternalsBase::SelectedIOConfigChanged);
    if (defaults)
    {
        // These events belong to settings that outlive the instance, so each listener added here
        // needs its matching removal in the destructor.
        defaults->GetInputCCSettingsChangedEvent().AddListener(*inputCCDefaultsListener);
        defaults->GetOutputCCSettingsChangedEvent().AddListener(*outputCCDefaultsListener);
        defaults->GetOutputRefreshRateChangedEvent().AddListener(*refreshRateListener);
        defaults->GetMidiOutForInputParamsEnabledChangedEvent().AddListener(*midiOutDefaultListener);
    }
    selectedIOConfig.GetValueChangedEvent().AddListener(*ioConfigListener);
    // The mirrors have to be attached before the program change channel is set at the end of the
    // constructor; otherwise the atomic copy read by the audio thread would miss that value.
    MIDIProgramChangeChannel.GetValueChangedEvent().AddListener(programChannelMirror);
    cycleNextPrevPresetInBank.GetValueChangedEvent().AddListener(cycleInBankMirror);

    // Optional override; without it GetProductInfo answers with the core's own product
    // information.
    if (configuration.productInfo)
        productInfo = std::make_unique<DSP::CFilterProductInfo>(*configuration.productInfo);

    propertiesVariations.Init(*dspCore, 2);
    InputParamChanged(); // the next gathering reads every parameter
    InputObjectChanged(); // and looks at every object

    history.SetMaxCount(configuration.undoHistorySize);

    // The configured rate and the parameter lists go to the settings first; the CC settings and
    // the refresh rate are read back only after both steps.
    if (defaults)
        defaults->SetDefaultOutputRefreshRate(configuration.defaultOutputRefreshRate);
    if (staticSettings)
        staticSettings->InitDefaultSettings(*inputParamInfos, *outputParamInfos);
    if (defaults)
    {
        defaults->GetInputCCSettings(midiController->GetInputCCSettings());
        defaults->GetOutputCCSettings(midiController->GetOutputCCSettings());
        outputDataSync.SetRefreshRate(defaults->GetOutputRefreshRate());
        // A core with its own output clock needs the rate too, because RefreshOutputsIfDue then
        // asks that clock instead of `outputDataSync`.
        if (DSP::IOutputDataSync* coreSync = GetCoreOutputSync())
            coreSync->SetRefreshRate(defaults->GetOutputRefreshRate());
    }

    // The scan must come first: ResolveDefaultPresetMode searches the list it fills, and with an
    // empty list an undecided mode would end as 0.
    ScanFactoryPresets();
    ResolveDefaultPresetMode();
    SetUpPresets();

    // Asked once and cached, so CaptureDSPState can skip its work on a plain flag in each block.
    hasDSPState = dspCore->GetDSPState() != nullptr;

    if (HasInputObjects())
    {
        // Takes the constructing thread as the main thread and names it as the release thread of
        // every input custom property.
        if (configurationBlock.objectsWorkOnMainThread)
        {
            const uint32_t thread = System::CThread::GetCurrentThreadId();
            for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
                (*inputCustomProperties)[i].SetReleaseThread(thread);
        }
        // Without input objects there is nothing to flush, so this timer is not created. Once it
        // is added, the work can run on the message-loop thread while construction continues.
        objectsFlushTimer = new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::ObjectsFlushWork);
        messageLoopThread.GetInstance()->AddTimer(100, objectsFlushTimer);
    }

    // Start values taken from the core's current process information, so the counts are meaningful
    // before a host has set any.
    const DSP::IProcessInfo& processInfo = dspCore->GetProcessInfo();
    connectedInputsCount.SetValue(processInfo.GetInputs().GetCount());
    connectedOutputsCount.SetValue(processInfo.GetOutputs().GetCount());

    // Attached after custom properties and presets are set up, so changes made by those steps do
    // not pass through this forwarder.
    ForwardStateChanges();

    LookUpDisplayNames();

    // Added this late because both callbacks can start on the message-loop thread at once and need
    // the members built above.
    System::CMessageLoopThread* thread = messageLoopThread.GetInstance();
    watchdogTimer = new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::WatchdogWork);
    thread->AddTimer(50, watchdogTimer);
    midiPresetRequestsTimer =
        new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::MIDIPresetRequestsWork);
    thread->AddTimer(50, midiPresetRequestsTimer);
    // Formats other than the built-in one, for example "AAX", start with the channel from the
    // default settings. For "SelfBuiltin", or without settings, the channel is left as it stands.
    if (std::strcmp(formatName, "SelfBuiltin") != 0 && defaults)
        MIDIProgramChangeChannel.SetValue(defaults->GetProgramChangeChannel());
}

// Teardown comes first and does nothing if the host already ran it; only then are the GUI, the
// core and the listeners released.
CAudioPluginInternalsBase::~CAudioPluginInternalsBase()
{
    Teardown();
    delete pluginGUI;
    pluginGUI = nullptr;
    delete dspCore;
    // Cleared so that the null checks in GetProductInfo, GetProcessInfo and GetCoreOutputSync hold
    // during the rest of the destruction.
    dspCore = nullptr;
    productInfo.reset();
    // The listeners must leave the shared events before they are freed, or a later settings change
    // would call into a destroyed instance.
    if (IAudioPluginDefaultSettings* defaults = GetDefaultSettings())
    {
        defaults->GetInputCCSettingsChangedEvent().RemoveListener(*inputCCDefaultsListener);
        defaults->GetOutputCCSettingsChangedEvent().RemoveListener(*outputCCDefaultsListener);
        defaults->GetOutputRefreshRateChangedEvent().RemoveListener(*refreshRateListener);
        defaults->GetMidiOutForInputParamsEnabledChangedEvent().RemoveListener(*midiOutDefaultListener);
    }
    inputCCDefaultsListener.reset();
    outputCCDefaultsListener.reset();
    refreshRateListener.reset();
    midiOutDefaultListener.reset();
    selectedIOConfig.GetValueChangedEvent().RemoveListener(*ioConfigListener);
    MIDIProgramChangeChannel.GetValueChangedEvent().RemoveListener(programChannelMirror);
    cycleNextPrevPresetInBank.GetValueChangedEvent().RemoveListener(cycleInBankMirror);
    ioConfigListener.reset();
    // The preset lists hold raw pointers, so destroying the vectors would not free the preset
    // objects.
    DeletePresetObjects();
}

// The input and output object lists (strings, curves, surfaces, custom properties) over the
// core's, and the marks of changed outputs.
void CAudioPluginInternalsBase::CreateObjectLists()
{
    // The four input kinds share one lock and the four output kinds another, so holding one lock
    // covers every object on that side.
    inputCurves = std::make_unique<InputCurves>(dspCore->GetInputCurveInfos(), &inputObjectsLock);
    inputStrings = std::make_unique<InputStrings>(dspCore->GetInputStringInfos(), &inputObjectsLock);
    inputSurfaces = std::make_unique<InputSurfaces>(dspCore->GetInputSurfaceInfos(), &inputObjectsLock);
    inputCustomProperties =
        std::make_unique<InputCustomProperties>(dspCore->GetInputCustomPropertyInfos(), &inputObjectsLock);
    // One loader per custom property under the same index; InitCustomProperties gives each its
    // target later.
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
        customPropertyLoaders.push_back(std::make_unique<CCustomPropertyDelayLoadHandler>());
    privateOutputParams = std::make_unique<PrivateOutputParams>();
    // Output lists receive the core's value objects besides the descriptors, since refreshes copy
    // from the core; input lists receive descriptors only.
    outputCurves = std::make_unique<OutputCurves>(dspCore->GetOutputCurveInfos(), dspCore->GetOutputCurves(),
                                                  &outputObjectsLock);
    outputStrings = std::make_unique<OutputStrings>(dspCore->GetOutputStringInfos(),
                                                    dspCore->GetOutputStringValues(), &outputObjectsLock);
    outputSurfaces = std::make_unique<OutputSurfaces>(dspCore->GetOutputSurfaceInfos(), dspCore->GetOutputSurfaces(),
                                                      &outputObjectsLock);
    outputCustomProperties = std::make_unique<OutputCustomProperties>(
        dspCore->GetOutputCustomPropertyInfos(), dspCore->GetOutputCustomPropertyValues(), &outputObjectsLock);

    // The slot order is strings, curves, surfaces, custom properties, which differs from the
    // creation order above. Each mark has the index of its object.
    outputMarks[0].assign(size_t(outputStrings->GetCount()), 0);
    outputMarks[1].assign(size_t(outputCurves->GetCount()), 0);
    outputMarks[2].assign(size_t(outputSurfaces->GetCount()), 0);
    outputMarks[3].assign(size_t(outputCustomProperties->GetCount()), 0);
}

// A change of any input object, of the GUI's state, of the model or of the chosen I/O
// configuration is a change of the plug-in's state.
void CAudioPluginInternalsBase::ForwardStateChanges()
{
    for (int i = 0; i < inputStrings->GetCount(); ++i)
        (*inputStrings)[i].GetValueChangedEvent().AddListener(stateChangedForwarder);
    for (int i = 0; i < inputCurves->GetCount(); ++i)
        (*inputCurves)[i].GetValueChangedEvent().AddListener(stateChangedForwarder);
    for (int i = 0; i < inputSurfaces->GetCount(); ++i)
        (*inputSurfaces)[i].GetValueChangedEvent().AddListener(stateChangedForwarder);
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
        (*inputCustomProperties)[i].GetValueChangedEvent().AddListener(stateChangedForwarder);
    // The GUI is optional, whereas the model is created unconditionally in the constructor and
    // needs no check.
    if (pluginGUI)
        pluginGUI->GetStateChangedEvent().AddListener(stateChangedForwarder);
    model->GetModelChangedEvent().AddListener(stateChangedForwarder);
    selectedIOConfig.GetValueChangedEvent().AddListener(stateChangedForwarder);
}

// Gives every input custom property its initialiser, connects the value it already holds, and
// finally points the delayed loaders at the finished entries.
void CAudioPluginInternalsBase::InitCustomProperties()
{
    const auto& infos = dspCore->GetInputCustomPropertyInfos();
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
    {
        auto& entry = (*inputCustomProperties)[i];
        DataModel::Objects::ICustomPropertyInit* init = customPropInitFactory.Create();
        // Connected to its descriptor before being installed, so a value created from then on
        // meets an initialiser that already knows its property.
        init->Connect(*infos.GetAt(i));
        entry.SetPostCreateCallback(init);
        // The first value was made before the initialiser existed; nothing else holds it yet.
        entry.Lock();
        // An entry may have no current value, and is then skipped. The const_cast relies on the
        // value having no other holder yet, so this must stay within construction.
        if (Core::IRefCountItem<const IDynamicPropertyValue&>* item = entry.GetCurrentItem())
            ConnectCustomPropertyValue(const_cast<IDynamicPropertyValue*>(&item->GetValue()), infos.GetAt(i),
                                       GetModelObjectContext(), nullptr);
        entry.Unlock();
    }
    // Index i is valid for both containers because CreateObjectLists made one loader per entry.
    // The loader gets the same lock that guards the entry.
    for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
        customPropertyLoaders[size_t(i)]->SetTarget(&(*inputCustomProperties)[i], &inputObjectsLock);
}

// Decides whether the constructor sets release threads and starts the flush timer; one object of
// any kind is enough.
bool CAudioPluginInternalsBase::HasInputObjects() const
{
    return inputStrings->GetCount() > 0 || inputCurves->GetCount() > 0 || inputSurfaces->GetCount() > 0 ||
           inputCustomProperties->GetCount() > 0;
}

bool CAudioPluginInternalsBase::HasOutputObjects() const
{
    return outputStrings->GetCount() > 0 || outputCurves->GetCount() > 0 || outputSurfaces->GetCount() > 0 ||
           outputCustomProperties->GetCount() > 0;
}

// Replaces mode 2 by a definite mode: 1 when the chosen "Default" preset lies under a path
// starting with "Factory" below the factory root, otherwise 0. Other modes are left untouched.
void CAudioPluginInternalsBase::ResolveDefaultPresetMode()
{
    if (configurationBlock.defaultPresetMode != 2)
        return;
    // Set first, so that every way out without a match leaves 0.
    configurationBlock.defaultPresetMode = 0;
    const IAudioPluginDataPath* paths = GetDataPath();
    const char* root = paths ? paths->GetFactoryPresetsPath() : nullptr;
    // Runs from the back, so the last preset named "Default" in scan order decides; earlier ones
    // are not looked at, even if that one fails the path test.
    for (auto it = factoryPresets.rbegin(); it != factoryPresets.rend(); ++it)
    {
        const CXMLPresetFile* preset = *it;
        if (!preset || !preset->GetName() || std::strcmp(preset->GetName(), "Default") != 0)
            continue;
        const char* path = preset->GetPath();
        // The test for an empty root also protects `root[rootLength - 1]` below, which would
        // otherwise index before the string.
        if (root && *root && path)
        {
            size_t rootLength = std::strlen(root);
            const bool hasSeparator = root[rootLength - 1] == '/' || root[rootLength - 1] == '\\';
            // The prefix is compared without regard to case. With root "/P/Presets" and path
            // "/P/Presets/Factory/Default.xml" the rest is "/Factory/Default.xml"; after the
            // separator is skipped it starts with "Factory", giving mode 1.
            if (std::strlen(path) > rootLength && strncasecmp(path, root, rootLength) == 0)
            {
                const char* relative = path + rootLength;
                if (!hasSeparator)
                {
                    // Rejects a sibling folder that merely shares the prefix: for
                    // "/P/PresetsOld/Default.xml" the next character is "O", so the mode stays 0.
                    if (*relative != '/' && *relative != '\\')
                        break;
                    ++relative;
                }
                // Compares seven characters with regard to case and does not require a separator
                // after them, so "Factory Bank/" matches too, while "factory/" does not.
                if (std::strncmp(relative, "Factory", 7) == 0)
                    configurationBlock.defaultPresetMode = 1;
            }
        }
        break;
    }
}

// Prefers the configured override, then the core, then an empty record. That record is static so
// that the returned reference stays valid after the call.
const DSP::IConstFilterProductInfo& CAudioPluginInternalsBase::GetProductInfo() const
{
    if (productInfo)
        return *productInfo;
    if (dspCore)
        return dspCore->GetProductInfo();
    static const DSP::CFilterProductInfo empty("", "", "");
    return empty;
}

const DSP::IProcessInfo* CAudioPluginInternalsBase::GetProcessInfo() const
{
    return dspCore ? &dspCore->GetProcessInfo() : nullptr;
}

const CAudioPluginInternalsBase::ParamInfos& CAudioPluginInternalsBase::GetInputParamInfos() const
{
    return *inputParamInfos;
}

const CAudioPluginInternalsBase::ParamInfos& CAudioPluginInternalsBase::GetOutputParamInfos() const
{
    return *outputParamInfos;
}

// Null when there are no static settings, so callers test the result before using it.
IAudioPluginDefaultSettings* CAudioPluginInternalsBase::GetDefaultSettings() const
{
    return staticSettings ? staticSettings->GetDefaultSettings() : nullptr;
}

const IAudioPluginDataPath* CAudioPluginInternalsBase::GetDataPath() const
{
    return staticSettings ? staticSettings->GetDataPath() : nullptr;
}

const char* CAudioPluginInternalsBase::GetFormatName() const { return formatName; }

IPluginGUIConnections& CAudioPluginInternalsBase::GetGUIConnections() { return *guiConnections; }

CCustomPropertyDelayLoadHandler* CAudioPluginInternalsBase::GetCustomPropertyLoader(int index) const
{
    if (index < 0 || size_t(index) >= customPropertyLoaders.size())
        return nullptr;
    return customPropertyLoaders[size_t(index)].get();
}

DSP::CAudioInitRecord CAudioPluginInternalsBase::GetProcessingDescription() const
{
    DSP::CAudioInitRecord record;
    record.sampleRate = sampleRate.GetValue();
    // The block size is stored as a double; rounding turns 511.9999 into 512, where a plain
    // conversion would give 511.
    record.maxBlockSize = int(std::lround(maxBlockSize.GetValue()));
    record.inputsCount = connectedInputsCount.GetValue();
    record.outputsCount = connectedOutputsCount.GetValue();
    record.inputBusesCount = inputBussesCount.GetValue();
    record.outputBusesCount = outputBussesCount.GetValue();
    return record;
}

// Every property made here works on the same core and shares `dspStateLock`, so it must not be
// used after the core is deleted.
CAudioPluginInternalsBase::CustomProperty* CAudioPluginInternalsBase::CreateCustomProperty()
{
    return new CDSPStateProperty(dspCore, &dspStateLock);
}

void CAudioPluginInternalsBase::SetConnected(bool connected)
{
    // Relaxed order suffices because the flag publishes no other data; the audio thread reads it
    // only to decide whether to measure the CPU load.
    guiConnected.store(connected, std::memory_order_relaxed);
}

} // namespace Velmo::Audio::Plugin
