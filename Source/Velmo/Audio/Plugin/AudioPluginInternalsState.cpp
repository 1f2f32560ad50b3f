// The persistent state of one plug-in instance (format 4): the host chunk, presets, the
// default preset and the undo snapshots are all this one state, told apart by the stream's
// "ApplicativeContext" and by whether the stream is partial.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/Plugin/PluginObjectsSerializers.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/EmptyDataObject.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::Plugin
{

namespace
{

// Readers branch on this number: complete streams below 3 get default input objects, and those
// below 4 have their DSP state ignored. Raise it when the layout changes in a way that older
// branches must recognise.
constexpr std::int32_t kStateVersion = 4;
// The name given to the single entries inside the CC setting lists; writer and reader must use the
// same one.
constexpr char kSettingItem[] = "setting";

// Who the state is for, from the stream's "ApplicativeContext".
enum class EStateContext
{
    Host,
    Preset,
    Init
};

const char* ContextAttributeOf(const void* context, const char* name)
{
    // The cast is unchecked: a stream context must be either null or a set of named attributes.
    const auto* attributes = static_cast<const Containers::IConstNamedAttributes*>(context);
    return attributes != nullptr ? attributes->GetValue(name) : nullptr;
}

EStateContext StateContextOf(const void* context)
{
    const char* applicative = ContextAttributeOf(context, "ApplicativeContext");
    if (applicative != nullptr && std::strcmp(applicative, "Preset") == 0)
        return EStateContext::Preset;
    if (applicative != nullptr && std::strcmp(applicative, "Init") == 0)
        return EStateContext::Init;
    // A missing context, a missing attribute and an unknown value are all treated as the host's.
    return EStateContext::Host;
}

bool IsHostControllerLocked(const void* context)
{
    const char* locked = ContextAttributeOf(context, "host_controller_locked");
    // Only the exact text "true" locks; a missing attribute or another spelling does not.
    return locked != nullptr && std::strcmp(locked, "true") == 0;
}

const DataModel::IDataModelPersistencyPolicy* StatePolicy()
{
    return &DataModel::CDataModelPersistencyPolicy::GetDefault();
}

void LogState(const char* text, int value)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "plug-in state: %s (%d)", text, value);
}

// The preset root folders, factory first; an entry is null when there is no such folder.
struct CPresetRoots
{
    // Keeps the pointers given by dataPath without copying the text, so the object is meant for
    // short local use.
    explicit CPresetRoots(const IAudioPluginDataPath* dataPath)
    {
        if (dataPath == nullptr)
            return;
        roots[0] = dataPath->GetFactoryPresetsPath();
        roots[1] = dataPath->GetUserPresetsPath();
        // An empty path counts as no folder, so later code has to test for null only.
        for (const char*& root : roots)
            if (root != nullptr && *root == 0)
                root = nullptr;
    }

    // Makes `path` relative to the first root containing it and returns that root's index;
    // -1 with `path` unchanged when none does.
    int MakeRelative(Core::CCharString& path) const
    {
        for (int i = 0; i < 2; ++i)
        {
            if (roots[i] == nullptr)
                continue;
            // Tried on a copy, so a root that does not contain the path leaves the caller's text
            // untouched. The factory root is tried first and wins if both contain it.
            Core::CCharString relative(path);
            if (System::MakeRelativePath(relative, roots[i]))
            {
                path = relative;
                return i;
            }
        }
        return -1;
    }

    // The index is stored in the state as currentPresetFileRoot, so the order of the two entries
    // must not change.
    const char* roots[2] = {nullptr, nullptr};
};

// The controller's CC setting lists seen as the vectors the container serializers walk.
template <class C>
class TSettingsView
{
public:
    // The view refers to the vector without owning it; the vector has to outlive the view.
    explicit TSettingsView(std::vector<C>& items) : items(&items) {}
    int GetSize() const { return static_cast<int>(items->size()); }
    C& operator[](int index) { return (*items)[static_cast<std::size_t>(index)]; }
    const C& operator[](int index) const { return (*items)[static_cast<std::size_t>(index)]; }

private:
    std::vector<C>* items;
};

template <class C>
bool WriteSettings(Serialization::IWriteDataStream& stream, const char* key, std::vector<C>& items)
{
    const TSettingsView<C> view(items);
    return stream.WriteObject(key, Serialization::TVectorSerializer<TSettingsView<C>>(view, kSettingItem));
}

// Uses the same item name as WriteSettings. The outcome of the read is not passed on to the
// caller.
template <class C>
void ReadSettings(const Serialization::IReadDataStream& stream, const char* key, std::vector<C>& items)
{
    TSettingsView<C> view(items);
    Serialization::TVectorDeSerializer<TSettingsView<C>> reader(view, kSettingItem);
    stream.ReadObject(key, reader);
}

// Prepares the custom property values that a state read creates as the internals prepare
// their own, through a fresh initialiser of the internals for each read, and notes for each
// property that takes a new value a copy of it when it is still loading; the property's record
// watches that copy once the read has let go of the input-objects lock.
class CCustomPropertyValuePostCreateCallback
    : public IPostCreateCallBack<DataModel::Objects::IDynamicPropertyValue,
                                 DataModel::Objects::IConstCustomPropertyInfo>
{
public:
    using ReadValues = CAudioPluginInternalsBase::ReadCustomValues;
    using Loaders = std::vector<std::unique_ptr<CCustomPropertyDelayLoadHandler>>;

    // Creates its own initialiser; the loaders and the read list are only referenced and must
    // outlive the callback.
    CCustomPropertyValuePostCreateCallback(DataModel::Objects::ICustomPropertyInitFactory& factory,
                                           const Loaders& loaders, ReadValues& read)
        : init(factory.Create()), loaders(loaders), read(read)
    {
    }

    void Connect(const DataModel::Objects::IConstCustomPropertyInfo& info) override
    {
        // The factory may yield no initialiser, in which case values are used as they were read.
        if (init)
            init->Connect(info);
    }
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override
    {
        if (init && value != nullptr)
            init->Execute(value);
    }
    // A property that keeps its value (null) keeps what its record watches. Runs under the
    // input-objects lock, before the property takes the value.
    void ItemDone(int index, DataModel::Objects::IDynamicPropertyValue* value) override
    {
        // A null value means that the property keeps what it has. The bounds are checked against
        // both lists because the index comes from the serializer.
        if (value == nullptr || index < 0 || size_t(index) >= read.size() || size_t(index) >= loaders.size())
            return;
        // The record must let go of the old value first; otherwise that one could finish loading
        // later and replace the value just read.
        if (loaders[size_t(index)])
            loaders[size_t(index)]->Supersede();
        // Marked even when the new value is not loading, so that DeSerialize still calls Attach
        // and the record follows the new value instead of the old one.
        read[size_t(index)].first = true;
        read[size_t(index)].second = CCustomPropertyDelayLoadHandler::CopyIfLoading(value);
    }

private:
    std::unique_ptr<DataModel::Objects::ICustomPropertyInit> init;
    const Loaders& loaders;
    ReadValues& read;
};

} // namespace

bool CAudioPluginInternalsBase::WriteHostState(Serialization::IWriteDataStream& stream) const
{
    // With host state disabled, writing nothing counts as success.
    if (!configurationBlock.hostStateEnabled)
        return true;
    return Serialize(stream);
}

bool CAudioPluginInternalsBase::ReadHostState(const Serialization::IReadDataStream& stream)
{
    return DeSerialize(stream);
}

// Writes the sections that fit the context: presets leave out the program name, the preset path
// and the program change settings, and only the host's state holds the I/O configuration. Each
// write stands before "&& result", so a failure is remembered but the later sections are still
// written.
bool CAudioPluginInternalsBase::Serialize(Serialization::IWriteDataStream& stream) const
{
    const EStateContext context = StateContextOf(stream.GetContext());
    bool result = stream.WriteInt("version", kStateVersion);

    if (configurationBlock.hasAudioIOConfig && context == EStateContext::Host)
        stream.WriteInt("selectedIOConfig", selectedIOConfig.GetValue());

    if (context != EStateContext::Preset)
    {
        // The method is const, yet the name and path must be read together under the lock that
        // their writers hold.
        auto& lock = const_cast<System::CCriticalSection&>(presetsLock);
        lock.Lock();
        result = stream.WriteString("progName", currentPresetName.GetCString()) && result;
        Core::CCharString path(currentPresetFilePath);
        int root = -1;
        // Stored relative to a preset root, so the state still finds its preset where the folders
        // lie elsewhere. With the factory root /presets/factory, the path /presets/factory/Bass/A
        // becomes "Bass/A" with root 0. A path outside both roots stays whole, with root -1.
        if (!path.IsEmpty())
            root = CPresetRoots(GetDataPath()).MakeRelative(path);
        // One separator style in the stream keeps the stored path usable across platforms.
        System::ToForwardSlashes(path);
        stream.WriteString("currentPresetFilePath", path.GetCString());
        stream.WriteInt("currentPresetFileRoot", root);
        lock.Unlock();
    }

    // The metadata is written first, and its result under the policy decides whether the
    // controller settings follow at all.
    if (midiController && DataModel::SaveMetadata(stream, "MIDIController", &midiControllerInfo, StatePolicy()))
    {
        const bool inputDefault = MIDIInputDefault.GetValue();
        result = stream.WriteBool("MIDIInputDefault", inputDefault) && result;
        // The lists are written only when they differ from the defaults by choice; a reader that
        // finds the default flag set fetches them from the default settings.
        if (!inputDefault)
        {
            result = WriteSettings(stream, "MIDIInputSettings", midiController->InputCCSettings().items) && result;
            const bool echo = midiController->IsMidiOutForInputParamsEnabled();
            result = stream.WriteBool("midiOutForInputParamsEnabled", echo) && result;
        }
        const bool outputDefault = MIDIOutputDefault.GetValue();
        result = stream.WriteBool("MIDIOutputDefault", outputDefault) && result;
        if (!outputDefault)
            result = WriteSettings(stream, "MIDIOutputSettings", midiController->OutputCCSettings().items) && result;
    }

    if (midiController && context != EStateContext::Preset)
    {
        stream.WriteInt("MIDIProgramChangeChannel", MIDIProgramChangeChannel.GetValue());
        stream.WriteObject("MIDINextPresetSetting", midiController->NextPresetSetting());
        stream.WriteObject("MIDIPrevPresetSetting", midiController->PrevPresetSetting());
        stream.WriteObject("MIDINextBankSetting", midiController->NextBankSetting());
        stream.WriteObject("MIDIPrevBankSetting", midiController->PrevBankSetting());
        stream.WriteBool("cycleNextPrevPresetInBank", cycleNextPrevPresetInBank.GetValue());
        stream.WriteBool("midiOutForProgramChangeEnabled", midiController->IsMidiOutForProgramChangeEnabled());
        stream.WriteBool("midiOutForBankSelectEnabled", midiController->IsMidiOutForBankSelectEnabled());
    }

    // Empty or absent collections leave no entry in the stream, and the reader makes the same test
    // before it looks for one.
    if (inputParams != nullptr && inputParams->GetCount() > 0)
        result = stream.WriteObject("inputParams", CInputParamsSerializer(*inputParams)) && result;
    if (inputStrings && inputStrings->GetCount() > 0)
        result = stream.WriteObject("inputStrings", CInputStringsSerializer(*inputStrings)) && result;
    if (inputCurves && inputCurves->GetCount() > 0)
        result = stream.WriteObject("inputCurves", CInputCurvesSerializer(*inputCurves)) && result;
    if (inputSurfaces && inputSurfaces->GetCount() > 0)
        result = stream.WriteObject("inputSurfaces", CInputSurfacesSerializer(*inputSurfaces)) && result;
    if (inputCustomProperties && inputCustomProperties->GetCount() > 0)
    {
        const CInputCustomPropertiesSerializer properties(*inputCustomProperties);
        result = stream.WriteObject("inputCustomProperties", properties) && result;
    }

    Serialization::ISerializable* dspState = dspCore != nullptr ? dspCore->GetDSPState() : nullptr;
    if (dspState != nullptr && hasDSPState)
    {
        // Keeps the audio thread from capturing into the state object while it is being written;
        // SaveDSPStateIfFree skips its capture meanwhile.
        auto& lock = const_cast<System::CCriticalSection&>(dspStateLock);
        lock.Lock();
        result = stream.WriteObject("internalDSPState", *dspState) && result;
        lock.Unlock();
    }

    if (outputParams != nullptr && outputParams->GetCount() > 0)
        result = stream.WriteObject("outputParams", COutputParamsMetadataSerializer(*outputParams)) && result;

    if (model)
        result = stream.WriteObject("model", *model) && result;
    if (pluginGUI != nullptr)
        result = stream.WriteObject("GUI", *pluginGUI) && result;
    return result;
}

// Reads the state in a fixed order between opening and closing brackets: GUI, model and input
// captures are put on hold first and released at the end. In a partial stream a missing section
// keeps its current value, while in a complete one most missing sections go back to defaults. A
// section that cannot be read does not fail the call, which returns true.
bool CAudioPluginInternalsBase::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const void* contextObject = stream.GetContext();
    const EStateContext context = StateContextOf(contextObject);
    const bool hostLocked = IsHostControllerLocked(contextObject);
    const bool partial = stream.IsPartial();

    stateLoading = true;
    // The MIDI out tables are the audio thread's: forget them here only outside a block.
    if (processingLock.TryLock())
    {
        ResetMIDIOutputMemories();
        processingLock.Unlock();
    }
    else
        midiOutputMemoriesStale.store(true, std::memory_order_release);
    if (pluginGUI != nullptr)
        pluginGUI->BeginStateLoad();
    if (model)
        model->Enable(false);

    // Stays 0 when the stream has no version, so a complete stream without one is handled like the
    // oldest format.
    std::int32_t version = 0;
    stream.ReadInt("version", &version);

    if (configurationBlock.hasAudioIOConfig && context == EStateContext::Host)
        ReadSelectedIOConfig(stream, partial);

    // Opened before the input lock is taken and closed after it is released, so that the whole
    // read forms one capture for each input.
    SetInputCaptures(true);

    if (context == EStateContext::Host)
        ReadPresetIdentity(stream, partial);

    // The audio thread only tries this lock. It therefore gathers nothing while the state is being
    // read and afterwards finds the new inputs together, not a mixture of old and new.
    inputObjectsLock.Lock();
    if (midiController)
    {
        ReadMIDIControllerSection(stream, partial, hostLocked);
        // A preset does not touch the program change settings, and neither does a stream whose
        // context locks the controller.
        if (context != EStateContext::Preset && !hostLocked)
            ReadProgramChangeSection(stream, partial);
    }

    // Children that fail to read from a complete stream reset through this one.
    const Serialization::CEmptyDataObject empty(contextObject, partial);

    if (inputParams != nullptr && inputParams->GetCount() > 0)
    {
        CInputParamsSerializer params(*inputParams);
        // A second serializer does the reset, so it starts fresh whatever the failed read did to
        // the first one.
        if (!stream.ReadObject("inputParams", params) && !partial)
            CInputParamsSerializer(*inputParams).DeSerialize(empty);
    }

    // One entry for each loader record; ReadInputObjects fills in those whose property takes a new
    // value.
    ReadCustomValues readCustomValues(customPropertyLoaders.size());
    ReadInputObjects(stream, partial, version, empty, readCustomValues);

    bool dspStateRead = false;
    Serialization::ISerializable* dspState = dspCore != nullptr ? dspCore->GetDSPState() : nullptr;
    // Complete streams older than version 4 are not read here. A partial stream may carry no
    // version, so for it the presence of the entry decides.
    if (dspState != nullptr && hasDSPState && (version >= 4 || partial))
    {
        // Taken inside the input lock; the audio thread's capture cannot write into the object
        // during the read.
        dspStateLock.Lock();
        dspStateRead = stream.ReadObject("internalDSPState", *dspState);
        // Only a whole read reaches the core; after a failed one the next capture overwrites
        // whatever the read left in the object.
        dspStateRestorePending = dspStateRead;
        dspStateLock.Unlock();
    }
    inputObjectsLock.Unlock();

    // Outside the lock: a value that finishes loading meanwhile sets its property from the
    // loading thread, which takes the lock while the record stops listening to the value.
    for (size_t i = 0; i < readCustomValues.size(); ++i)
        if (readCustomValues[i].first && customPropertyLoaders[i])
            customPropertyLoaders[i]->Attach(std::move(readCustomValues[i].second));

    if (outputParams != nullptr && outputParams->GetCount() > 0)
    {
        COutputParamsMetadataSerializer outputs(*outputParams);
        if (!stream.ReadObject("outputParams", outputs) && !partial)
            outputs.DeSerialize(empty);
    }

    if (model && !stream.ReadObject("model", *model) && !partial)
        model->DeSerialize(empty);
    if (pluginGUI != nullptr && !stream.ReadObject("GUI", *pluginGUI) && !partial)
        pluginGUI->DeSerialize(empty);

    SetInputCaptures(false);

    Core::ICommand* host = processingHost.load();
    // Runs the processing host once so that a restored DSP state can reach the core without
    // waiting for the next block. By now the input lock is free and the captures are closed.
    if (dspStateRead && host != nullptr)
        host->Execute();

    // The model comes back before the GUI ends its load, the reverse of the order at the start.
    if (model)
        model->Enable(true);
    if (pluginGUI != nullptr)
        pluginGUI->EndStateLoad();
    stateLoading = false;
    return true;
}

// Accepts -1, for no selection, up to the last configuration of the core: with three
// configurations -1 to 2 pass and 3 is refused. A refused value leaves the current selection
// alone, while a missing one in a complete stream resets it to -1.
void CAudioPluginInternalsBase::ReadSelectedIOConfig(const Serialization::IReadDataStream& stream, bool partial)
{
    const std::int32_t current = selectedIOConfig.GetValue();
    std::int32_t stored = current;
    if (!stream.ReadInt("selectedIOConfig", &stored) && !partial)
        stored = -1;
    if (stored == current)
        return;
    // Without a core the count is 0, so only -1 can be accepted.
    const int count = dspCore != nullptr ? dspCore->GetProcessInfo().GetIOConfigurations().GetCount() : 0;
    if (stored < -1 || stored >= count)
    {
        LogState("stored I/O configuration out of range, ignored", stored);
        return;
    }
    selectedIOConfig.SetValue(stored);
}

// Begins or ends a capture on each existing input. The parameters come first when beginning and
// last when ending, so their captures enclose those of the other inputs.
void CAudioPluginInternalsBase::SetInputCaptures(bool begin)
{
    auto capture = [begin](Core::ICapture& object) {
        if (begin)
            object.BeginCapture();
        else
            object.EndCapture();
    };
    auto walk = [&capture](auto* collection) {
        // Collections can be absent, and single entries can be null.
        if (collection == nullptr)
            return;
        for (int i = 0; i < collection->GetCount(); ++i)
            if (auto* object = collection->GetAt(i))
                capture(*object);
    };
    if (begin)
        walk(inputParams);
    walk(inputStrings.get());
    walk(inputCurves.get());
    walk(inputSurfaces.get());
    walk(inputCustomProperties.get());
    if (!begin)
        walk(inputParams);
}

// Takes over the stored preset name and path under presetsLock, and reports the change only after
// the lock is released.
void CAudioPluginInternalsBase::ReadPresetIdentity(const Serialization::IReadDataStream& stream, bool partial)
{
    bool nameChanged = false;
    presetsLock.Lock();
    char* name = nullptr;
    if (stream.ReadString("progName", &name) && name != nullptr &&
        std::strcmp(name, currentPresetName.GetCString()) != 0)
    {
        currentPresetName = name;
        nameChanged = true;
    }
    // The stream allocates the text and the caller frees it; deleting null is allowed, so a failed
    // read needs no test.
    delete[] name;
    const bool pathChanged = RestorePresetPath(stream, partial);
    presetsLock.Unlock();

    // A new path has the preset located again; a new name alone only needs the notification.
    if (pathChanged)
        LocateCurrentPreset();
    else if (nameChanged)
        presetsChangedEvent.Notify();
}

// Rebuilds an absolute path from the stored relative path and root index; true when it differs
// from the current one. The caller holds presetsLock. With "Bass/A" and root 1 the result lies in
// the user folder.
bool CAudioPluginInternalsBase::RestorePresetPath(const Serialization::IReadDataStream& stream, bool partial)
{
    char* stored = nullptr;
    const bool hasPath = stream.ReadString("currentPresetFilePath", &stored) && stored != nullptr;
    // Frees the stream's text on each way out of the method.
    const std::unique_ptr<char[]> storedText(stored);
    // A complete state without a path means that no preset file is current, so the old path is
    // cleared.
    if (!hasPath && !partial)
    {
        const bool changed = !currentPresetFilePath.IsEmpty();
        currentPresetFilePath = "";
        return changed;
    }

    const CPresetRoots roots(GetDataPath());
    Core::CCharString path(currentPresetFilePath);
    // The current path is taken apart in the same way as a stored one. A partial stream that
    // brings only one of the two values is thus combined with the current other one.
    std::int32_t rootIndex = path.IsEmpty() ? -1 : roots.MakeRelative(path);
    stream.ReadInt("currentPresetFileRoot", &rootIndex);
    if (hasPath)
        path = stored;
    System::NormalizePath(path);

    // Absolute and empty paths need no root and go straight to the comparison.
    if (!path.IsEmpty() && !System::IsAbsolutePath(path.GetCString()))
    {
        const Core::CCharString relative(path);
        // The index comes from the stream, so it is checked before use; -1, one out of range or
        // one without a folder falls back to the factory root.
        const bool validIndex = rootIndex >= 0 && rootIndex < 2 && roots.roots[rootIndex] != nullptr;
        const char* root = validIndex ? roots.roots[rootIndex] : roots.roots[0];
        if (root != nullptr)
            System::MakeAbsolutePath(path, root);
        // A factory preset that moved into the "Factory Presets" sub-folder is found there.
        if (configurationBlock.defaultPresetMode != 0 && roots.roots[0] != nullptr &&
            !System::FileExists(path.GetCString()))
        {
            // Built from the relative path kept above, since path has already been made absolute.
            // The moved location is used only if the file exists there.
            Core::CCharString moved(roots.roots[0]);
            System::AppendPathComponent(moved, "Factory Presets");
            System::AppendPathComponent(moved, relative.GetCString());
            if (System::FileExists(moved.GetCString()))
                path = moved;
        }
    }

    const bool changed = std::strcmp(path.GetCString(), currentPresetFilePath.GetCString()) != 0;
    currentPresetFilePath = path;
    return changed;
}

// Restores the controller metadata and then, if that is allowed and the host does not lock the
// controller, the input and output CC settings. Runs under inputObjectsLock, held by DeSerialize.
void CAudioPluginInternalsBase::ReadMIDIControllerSection(const Serialization::IReadDataStream& stream, bool partial,
                                                          bool hostLocked)
{
    // The enclosing plug-in owns the controller setup: the metadata read below must not
    // change whether it is locked either.
    const std::unique_ptr<DataModel::ICaptureParam> locked(
        DataModel::GetLockedAttribute(midiControllerInfo.GetMetadata()));
    const double lockedValue = locked ? locked->GetValue() : 0.0;
    const bool allowed = DataModel::RestoreMetadata(stream, "MIDIController", &midiControllerInfo, StatePolicy());
    if (hostLocked)
    {
        // Puts back the lock attribute that the metadata read may have changed; the remaining
        // settings are then left alone.
        if (locked)
            locked->SetValue(lockedValue);
        return;
    }
    if (!allowed)
        return;

    IAudioPluginDefaultSettings* defaults = GetDefaultSettings();

    // Starts from the current value, so a stream without the flag keeps the present choice in both
    // partial and complete reads.
    bool inputDefault = MIDIInputDefault.GetValue();
    stream.ReadBool("MIDIInputDefault", &inputDefault);
    MIDIInputDefault.SetValue(inputDefault);
    if (inputDefault)
    {
        // Without default settings the lists stay as they are.
        if (defaults != nullptr)
            defaults->GetInputCCSettings(midiController->GetInputCCSettings());
    }
    else
    {
        ReadSettings(stream, "MIDIInputSettings", midiController->InputCCSettings().items);
        bool echo = midiController->IsMidiOutForInputParamsEnabled();
        // A complete stream without the entry turns the echo off; a partial one leaves it as it
        // is.
        if (!stream.ReadBool("midiOutForInputParamsEnabled", &echo) && !partial)
            echo = false;
        midiController->SetMidiOutForInputParamsEnabled(echo);
    }

    bool outputDefault = MIDIOutputDefault.GetValue();
    stream.ReadBool("MIDIOutputDefault", &outputDefault);
    MIDIOutputDefault.SetValue(outputDefault);
    if (outputDefault)
    {
        // Works like the input side, but there is no echo switch to restore here.
        if (defaults != nullptr)
            defaults->GetOutputCCSettings(midiController->GetOutputCCSettings());
    }
    else
        ReadSettings(stream, "MIDIOutputSettings", midiController->OutputCCSettings().items);
}

// Restores how MIDI selects programs and banks. The entries here follow one rule: a partial stream
// leaves out what should stay, while a complete one that lacks an entry resets it. The channel has
// exceptions of its own.
void CAudioPluginInternalsBase::ReadProgramChangeSection(const Serialization::IReadDataStream& stream, bool partial)
{
    const char* format = GetFormatName();
    const bool selfBuiltin = format != nullptr && std::strcmp(format, "SelfBuiltin") == 0;

    std::int32_t channel = MIDIProgramChangeChannel.GetValue();
    bool hasChannel = stream.ReadInt("MIDIProgramChangeChannel", &channel);
    // -1 off, 0 any channel, 1 to 16 that channel; anything else is unreadable.
    if (hasChannel && (channel < -1 || channel > 16))
    {
        LogState("stored program change channel out of range, ignored", channel);
        channel = MIDIProgramChangeChannel.GetValue();
        // An unreadable channel is treated as missing, so a complete stream falls through to the
        // default below.
        hasChannel = false;
    }
    // In the SelfBuiltin format the current channel stays when the stream has none; other formats
    // take the default settings' channel, or -1 (off) when there are no such settings.
    if (!hasChannel && !partial && !selfBuiltin)
    {
        IAudioPluginDefaultSettings* defaults = GetDefaultSettings();
        channel = defaults != nullptr ? defaults->GetProgramChangeChannel() : -1;
    }
    MIDIProgramChangeChannel.SetValue(channel);

    // The keys must match those written by Serialize.
    const std::pair<const char*, CMIDIActionTriggerSetting*> triggers[] = {
        {"MIDINextPresetSetting", &midiController->NextPresetSetting()},
        {"MIDIPrevPresetSetting", &midiController->PrevPresetSetting()},
        {"MIDINextBankSetting", &midiController->NextBankSetting()},
        {"MIDIPrevBankSetting", &midiController->PrevBankSetting()}};
    for (const auto& [key, setting] : triggers)
        if (!stream.ReadObject(key, *setting) && !partial)
            *setting = CMIDIActionTriggerSetting();

    bool cycle = cycleNextPrevPresetInBank.GetValue();
    if (!stream.ReadBool("cycleNextPrevPresetInBank", &cycle) && !partial)
        cycle = false;
    cycleNextPrevPresetInBank.SetValue(cycle);

    bool programChangeEcho = midiController->IsMidiOutForProgramChangeEnabled();
    if (!stream.ReadBool("midiOutForProgramChangeEnabled", &programChangeEcho) && !partial)
        programChangeEcho = false;
    midiController->SetMidiOutForProgramChangeEnabled(programChangeEcho);

    bool bankSelectEcho = midiController->IsMidiOutForBankSelectEnabled();
    if (!stream.ReadBool("midiOutForBankSelectEnabled", &bankSelectEcho) && !partial)
        bankSelectEcho = false;
    midiController->SetMidiOutForBankSelectEnabled(bankSelectEcho);
}

// Reads strings, curves, surfaces and custom properties while the caller holds inputObjectsLock.
// For a complete stream, a kind that cannot be read is reset through the empty object by a newly
// made reader.
void CAudioPluginInternalsBase::ReadInputObjects(const Serialization::IReadDataStream& stream, bool partial,
                                                 int version, const Serialization::IReadDataStream& empty,
                                                 ReadCustomValues& readCustomValues)
{
    // Complete streams before version 3 get defaults for these objects, whatever they contain.
    // Partial streams skip the test because they may carry no version.
    if (version < 3 && !partial)
    {
        ResetInputObjectsToDefaults();
        return;
    }
    if (inputStrings && inputStrings->GetCount() > 0)
    {
        CInputStringsDeSerializer reader(*inputStrings);
        if (!stream.ReadObject("inputStrings", reader) && !partial)
            CInputStringsDeSerializer(*inputStrings).DeSerialize(empty);
    }
    if (inputCurves && inputCurves->GetCount() > 0)
    {
        CInputCurvesDeSerializer reader(*inputCurves);
        if (!stream.ReadObject("inputCurves", reader) && !partial)
            CInputCurvesDeSerializer(*inputCurves).DeSerialize(empty);
    }
    if (inputSurfaces && inputSurfaces->GetCount() > 0)
    {
        CInputSurfacesDeSerializer reader(*inputSurfaces);
        if (!stream.ReadObject("inputSurfaces", reader) && !partial)
            CInputSurfacesDeSerializer(*inputSurfaces).DeSerialize(empty);
    }
    if (inputCustomProperties && inputCustomProperties->GetCount() > 0)
    {
        // The callback prepares each value that the reader creates and records it in
        // readCustomValues, from which DeSerialize attaches the loader records once the lock is
        // released.
        CCustomPropertyValuePostCreateCallback callback(customPropInitFactory, customPropertyLoaders, readCustomValues);
        CInputCustomPropertiesDeSerializer reader(*inputCustomProperties, &callback);
        if (!stream.ReadObject("inputCustomProperties", reader) && !partial)
        {
            // The reset gets its own callback and so its own initialiser. Both write to the same
            // list, so for a property that takes a value in both passes the entry of the reset
            // counts.
            CCustomPropertyValuePostCreateCallback resetCallback(customPropInitFactory, customPropertyLoaders,
                                                                 readCustomValues);
            CInputCustomPropertiesDeSerializer(*inputCustomProperties, &resetCallback).DeSerialize(empty);
        }
    }
}

} // namespace Velmo::Audio::Plugin
