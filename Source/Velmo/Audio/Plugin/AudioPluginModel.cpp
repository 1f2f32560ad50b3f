/*
 * Loads up to three model objects from files, holds them and relays change events, doing this work
 * on one model thread that RunOnModelThread enters and waits for. Connect copies the connection
 * record first, because the loaders take their paths from it, and then goes from the global to the
 * shared to the instance model. The instance model belongs to one CAudioPluginModel, while the
 * other two come from a process-wide registry that counts their users. Serialize and DeSerialize
 * touch only the instance model; the global model gets a state file of its own when it is first
 * loaded.
 */
#include "Velmo/Audio/Plugin/AudioPluginModel.h"

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/GlobalModelAutoLoadSaveUtility.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/Serialization/EmptyDataObject.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::Plugin
{

using AppEngine::ISkinModel;

namespace
{

// Writing and reading both fall back to this name, so changing it would leave the saved state of a
// model without an id unfound.
constexpr char kDefaultObjectName[] = "model";
constexpr char kStateFileExtension[] = ".xml";

// The shared and global models of the process, keyed by model file path (compared
// exactly). Touched only on the model thread. Never destroyed, so that nothing of it runs
// during the module's static destruction.
struct SSharedModelEntry
{
    // Sole owner of the model. Plug-in instances keep plain pointers to it, valid only while their
    // use is counted below.
    std::unique_ptr<ISkinModel> model;
    // Set to 1 when the entry is registered. With two instances on one file it reaches 2; the
    // first release leaves 1 and the model stays, the second brings 0 and erases the entry.
    int useCount = 0;
};
using CSharedModelsRegistry = std::unordered_map<std::string, SSharedModelEntry>;

CSharedModelsRegistry& SharedModels()
{
    static CSharedModelsRegistry* registry = new CSharedModelsRegistry();
    return *registry;
}

// Wraps a callable as a command for the message loop. It keeps only a reference, so the callable
// must outlive Execute; RunOnModelThread ensures this by waiting for the command.
template <class Work>
class TWorkCommand : public Core::ICommand
{
public:
    explicit TWorkCommand(Work& work) : work(work) {}
    void Execute() override { work(); }

private:
    Work& work;
};

// Lets a load be rejected even when the loader returned true: one logged error is enough, while
// messages of other types do not count.
bool HasErrors(CoreUtilities::CMemMessageLog& log)
{
    return log.CountMessagesOfType(Core::IMessageLog::MessageError) > 0;
}

// Builds a stand-alone model from a shared or global model file, on the model thread; null
// when the load failed or logged an error.
std::unique_ptr<ISkinModel> LoadSharedModelFile(const char* path, System::CMessageLoopThread& thread,
                                                AppEngine::ModelTagsCallback callback)
{
    // No custom property factory is passed here, unlike in ReloadModel: the model serves several
    // instances, so nothing from one instance's connections goes into it.
    auto model = std::make_unique<AppEngine::CSkinModel>(&thread, &thread, nullptr);
    CoreUtilities::CMemMessageLog log;
    model->SetMessageLog(&log);
    const bool loaded = AppEngine::LoadModelFile(path, *model, &log, callback);
    // Every timer of the model thread waits a full period again after a parse.
    thread.GetTimerSerializer().ResetCounters();
    // The log is a local that dies before the model does, so it must be detached on the failure
    // path as well as on success.
    model->SetMessageLog(nullptr);
    if (!loaded || HasErrors(log))
        return nullptr;
    return model;
}

// Lets go of one use of a shared or global model; the last use destroys it.
void ReleaseSharedModel(const Core::CCharString& path)
{
    CSharedModelsRegistry& registry = SharedModels();
    auto found = registry.find(path.GetCString());
    if (found == registry.end())
        return;
    if (--found->second.useCount <= 0)
        registry.erase(found);
}

} // namespace

// The forwarders bind this object's address, so the object must stay where it is while models hold
// them as listeners. No model is loaded here.
CAudioPluginModel::CAudioPluginModel(AppEngine::ModelTagsCallback modelTagsCallback)
    : modelChangedForwarder(this, &CAudioPluginModel::OnModelChanged),
      secondaryChangedForwarder(this, &CAudioPluginModel::OnSecondaryChanged),
      enabledChangedForwarder(this, &CAudioPluginModel::OnEnabledChanged),
      modelTagsCallback(modelTagsCallback)
{
}

CAudioPluginModel::~CAudioPluginModel()
{
    // Unloading has to happen in the body, while the thread share, the forwarders and the events
    // still exist as members. The instance model goes first because it was loaded with pointers to
    // the other two.
    UnloadModel();
    UnloadSharedModel();
    UnloadGlobalModel();
}

// Runs the work and returns once it is done, so callers can capture locals by reference. False
// means there was no thread or the invocation failed; the callers here ignore it and rely on their
// initial values, such as a null model pointer.
template <class Work>
bool CAudioPluginModel::RunOnModelThread(Work&& work) const
{
    // The lock covers only fetching the thread. Held during the wait, it would deadlock as soon as
    // work on the model thread called this method again.
    modelThreadLock.Lock();
    System::CMessageLoopThread* thread = modelThread.GetInstance();
    modelThreadLock.Unlock();
    if (thread == nullptr)
        return false;
    // Waiting for the model thread from the model thread itself would never end, so nested calls
    // run directly.
    if (thread->IsInvokerThread())
    {
        work();
        return true;
    }
    TWorkCommand<std::remove_reference_t<Work>> command(work);
    return thread->InvokeAndWait(&command, 0);
}

namespace
{
// Copies every link of any record implementation.
void CopyConnections(CGUIConnections& to, const IPluginGUIConnections& from)
{
    to.productInfo = from.GetProductInfo();
    to.packageInfo = from.GetPackageInfo();
    to.processInfo = from.GetProcessInfo();
    to.SetPluginFormat(from.GetPluginFormat());
    to.selectedIOConfiguration = from.GetSelectedIOConfigurationValue();
    to.connectedInputsCount = from.GetConnectedInputsCountValue();
    to.connectedOutputsCount = from.GetConnectedOutputsCountValue();
    to.inputBussesCount = from.GetInputBussesCountValue();
    to.outputBussesCount = from.GetOutputBussesCountValue();
    to.latency = from.GetLatencyValue();
    to.inputParams = from.GetInputParams();
    to.inputStrings = from.GetInputStrings();
    to.inputCurves = from.GetInputCurves();
    to.inputSurfaces = from.GetInputSurfaces();
    to.inputCustomProperties = from.GetInputCustomProperties();
    to.outputParams = from.GetOutputParams();
    to.privateOutputParams = from.GetPrivateOutputParams();
    to.outputStrings = from.GetOutputStrings();
    to.outputCurves = from.GetOutputCurves();
    to.outputSurfaces = from.GetOutputSurfaces();
    to.outputCustomProperties = from.GetOutputCustomProperties();
    to.pluginModel = from.GetPluginModel();
    to.serializable = from.GetSerializable();
    to.historyManager = from.GetHistoryManager();
    to.midiController = from.GetMIDIController();
    to.midiControllerInfo = from.GetMIDIControllerInfo();
    to.defaultSettings = from.GetDefaultSettings();
    to.midiInputDefault = from.GetMIDIInputDefaultValue();
    to.midiOutputDefault = from.GetMIDIOutputDefaultValue();
    to.programChangeChannel = from.GetProgramChangeChannelValue();
    to.cycleNextPrevPresetInBank = from.GetCycleNextPrevPresetInBankValue();
    to.presetsManager = from.GetPresetsManager();
    to.dataPaths = from.GetDataPaths();
    to.sampleRate = from.GetSampleRateValue();
    to.maxBlockSize = from.GetMaxBlockSizeValue();
    to.configuration = from.GetConfiguration();
    to.idleCommand = from.GetIdleCommand();
    to.customPropertyInitFactory = from.GetCustomPropertyInitFactory();
    to.dspStatePropertyFactory = from.GetDSPStatePropertyFactory();
    to.audioEngineControl = from.GetAudioEngineControl();
    to.connectNotify = from.GetConnectNotify();
    to.cpuMeter = from.GetCpuMeter();
}
} // namespace

void CAudioPluginModel::Connect(const IPluginGUIConnections* newConnections)
{
    // The copy comes before any loading because the path getters and ReloadModel read the member,
    // not the argument. Clearing it before unloading loses no registry key, since the paths of
    // loaded models are kept separately.
    if (newConnections != nullptr)
        CopyConnections(connections, *newConnections);
    else
        connections.Clear();
    if (newConnections != nullptr)
    {
        // The order matters: ReloadModel hands the shared and global pointers to the loader, so
        // both must be settled by then. Either may still be null if its file is absent or failed
        // to load.
        LoadGlobalModel();
        LoadSharedModel();
        ReloadModel();
    }
    else
    {
        UnloadModel();
        UnloadSharedModel();
        UnloadGlobalModel();
    }
}

// Leaves the global model loaded and the connections in place; Connect with null releases those as
// well.
void CAudioPluginModel::UnloadModels()
{
    UnloadModel();
    UnloadSharedModel();
}

namespace
{
const IAudioPluginDataPath* DataPathsOf(const IPluginGUIConnections& connections)
{
    return connections.GetDataPaths();
}

// `out` = the path that `getter` gives, "" when there are no data paths or no path.
void PathOf(const IPluginGUIConnections& connections, const char* (IAudioPluginDataPath::*getter)() const,
            Core::CCharString& out)
{
    const IAudioPluginDataPath* paths = DataPathsOf(connections);
    const char* path = paths != nullptr ? (paths->*getter)() : nullptr;
    out = path != nullptr ? path : "";
}

bool IsExistingFile(const Core::CCharString& path)
{
    return !path.IsEmpty() && System::FileExists(path.GetCString());
}
} // namespace

// The loaders call these virtual getters instead of PathOf, so an override changes which file gets
// loaded.
void CAudioPluginModel::GetModelFilePath(Core::CCharString& out) const
{
    PathOf(connections, &IAudioPluginDataPath::GetModelFilePath, out);
}

void CAudioPluginModel::GetSharedModelFilePath(Core::CCharString& out) const
{
    PathOf(connections, &IAudioPluginDataPath::GetSharedModelFilePath, out);
}

void CAudioPluginModel::GetGlobalModelFilePath(Core::CCharString& out) const
{
    PathOf(connections, &IAudioPluginDataPath::GetGlobalModelFilePath, out);
}

// Must be called on the model thread, which guards the registry in place of a lock. Each non-null
// result adds one use that the caller has to give back through ReleaseRegisteredModel with the
// same path. A failed load registers nothing, so the next request tries the file again.
ISkinModel* CAudioPluginModel::AcquireRegisteredModel(const Core::CCharString& path, bool& loadedNow)
{
    loadedNow = false;
    CSharedModelsRegistry& registry = SharedModels();
    auto found = registry.find(path.GetCString());
    if (found != registry.end())
    {
        ++found->second.useCount;
        return found->second.model.get();
    }
    std::unique_ptr<ISkinModel> model = LoadSharedModelFile(path.GetCString(), *modelThread.GetInstance(),
                                                            modelTagsCallback);
    if (!model)
        return nullptr;
    // Taken before the move; moving the owner into the registry does not change the model's
    // address.
    ISkinModel* loaded = model.get();
    registry.emplace(path.GetCString(), SSharedModelEntry{std::move(model), 1});
    loadedNow = true;
    return loaded;
}

void CAudioPluginModel::ReleaseRegisteredModel(ISkinModel*& model, Core::CCharString& path)
{
    // Checked before entering the thread so that releasing nothing does not acquire the model
    // thread, and checked again inside because the pointer may have changed in between.
    if (model == nullptr)
        return;
    RunOnModelThread([this, &model, &path] {
        if (model == nullptr)
            return;
        // Listeners go first, since releasing the last use destroys the model. The path is cleared
        // last because it is still needed as the registry key.
        StopListening(*model);
        model = nullptr;
        ReleaseSharedModel(path);
        path = "";
    });
}

void CAudioPluginModel::LoadGlobalModel()
{
    // A model already held is kept even if the connections now name another file; it has to be
    // unloaded before a new path takes effect.
    if (globalModel != nullptr)
        return;
    Core::CCharString path;
    GetGlobalModelFilePath(path);
    if (!IsExistingFile(path))
        return;
    RunOnModelThread([this, &path] {
        bool loadedNow = false;
        ISkinModel* loaded = AcquireRegisteredModel(path, loadedNow);
        if (loaded == nullptr)
            return;
        globalModel = loaded;
        globalModelPath = path;
        // Only the first holder gives the global model its saved state.
        if (!loadedNow)
            return;

        const IAudioPluginDataPath* paths = DataPathsOf(connections);
        if (paths == nullptr || paths->GetUserDataPath() == nullptr)
            return;
        const char* userDataPath = paths->GetUserDataPath();
        System::CreateFolderRecursive(userDataPath);
        if (userDataPath[0] == '\0')
            return;
        // The model's id is preferred over its file name: an id of "Verb" gives "Verb.xml" in the
        // user data folder.
        char* name = loaded->GetId()[0] != '\0' ? CoreUtilities::DuplicateString(loaded->GetId())
                                                  : System::GetFileName(path.GetCString());
        if (name == nullptr)
            return;
        // The name comes from the model file: it must not lead out of the user data folder.
        System::ReplaceInvalidFileNameChars(name, '_');
        Core::CCharString fileName(name, true);
        fileName.Append(kStateFileExtension, false);
        Core::CCharString statePath(userDataPath);
        System::AppendPathComponent(statePath, fileName.GetCString());
        // The utility is handed to the model and not to this object, because other instances may
        // keep the model in use after this one has let go.
        loaded->KeepObject(new CGlobalModelAutoLoadSaveUtility(loaded, statePath.GetCString()));
    });
}

void CAudioPluginModel::LoadSharedModel()
{
    if (sharedModel != nullptr)
        return;
    Core::CCharString path;
    GetSharedModelFilePath(path);
    if (!IsExistingFile(path))
        return;
    RunOnModelThread([this, &path] {
        bool loadedNow = false;
        // On failure the pointer stays null and no path is recorded, so a later Connect tries
        // again.
        sharedModel = AcquireRegisteredModel(path, loadedNow);
        if (sharedModel == nullptr)
            return;
        sharedModelPath = path;
        ListenToShared(*sharedModel);
    });
}

// The old model is unloaded before the new file is even checked, so a missing or faulty file
// leaves no instance model instead of the previous one.
void CAudioPluginModel::ReloadModel()
{
    UnloadModel();
    Core::CCharString path;
    GetModelFilePath(path);
    if (!IsExistingFile(path))
        return;
    RunOnModelThread([this, &path] {
        System::CMessageLoopThread* thread = modelThread.GetInstance();
        auto model =
            std::make_unique<AppEngine::CSkinModel>(thread, thread, connections.GetCustomPropertyInitFactory());
        CoreUtilities::CMemMessageLog log;
        model->SetMessageLog(&log);
        const bool loaded = AppEngine::LoadPluginModelFile(path.GetCString(), *model, &connections, &log,
                                                           &modelChangedForwarder, &secondaryChangedForwarder,
                                                           sharedModel, globalModel, modelTagsCallback);
        // Reset even when the load fails, because the parse has held up the thread's timers either
        // way.
        thread->GetTimerSerializer().ResetCounters();
        model->SetMessageLog(nullptr);
        if (!loaded || HasErrors(log))
            return;
        // These listeners are added only once the model is accepted, so a rejected one is
        // destroyed without them. UnloadModel has to remove the same three pairs.
        model->GetModificationEvent().AddListener(secondaryChangedForwarder);
        model->GetPersistentChangeEvent().AddListener(modelChangedForwarder);
        model->GetEnableChangedEvent().AddListener(enabledChangedForwarder);
        // Ownership passes to the raw pointer here; UnloadModel is where it is deleted.
        instanceModel = model.release();
        instanceModelPath = path;
    });
}

void CAudioPluginModel::UnloadModel()
{
    if (instanceModel == nullptr)
        return;
    RunOnModelThread([this] {
        if (instanceModel == nullptr)
            return;
        instanceModel->GetModificationEvent().RemoveListener(secondaryChangedForwarder);
        instanceModel->GetPersistentChangeEvent().RemoveListener(modelChangedForwarder);
        instanceModel->GetEnableChangedEvent().RemoveListener(enabledChangedForwarder);
        delete instanceModel;
        instanceModel = nullptr;
        instanceModelPath = "";
    });
}

void CAudioPluginModel::UnloadSharedModel() { ReleaseRegisteredModel(sharedModel, sharedModelPath); }

void CAudioPluginModel::UnloadGlobalModel() { ReleaseRegisteredModel(globalModel, globalModelPath); }

// Every instance adds its own forwarders to the one shared model, so a single change is
// republished by each of them. Keep the pairs in step with StopListening.
void CAudioPluginModel::ListenToShared(ISkinModel& model)
{
    model.GetPersistentChangeEvent().AddListener(modelChangedForwarder);
    model.GetModificationEvent().AddListener(secondaryChangedForwarder);
}

void CAudioPluginModel::StopListening(ISkinModel& model)
{
    model.GetPersistentChangeEvent().RemoveListener(modelChangedForwarder);
    model.GetModificationEvent().RemoveListener(secondaryChangedForwarder);
}

void CAudioPluginModel::Enable(bool enabled)
{
    RunOnModelThread([this, enabled] {
        if (instanceModel != nullptr)
            instanceModel->Enable(enabled);
    });
}

bool CAudioPluginModel::IsEnabled() const
{
    // Stays true when the work cannot run, the same answer as without an instance model.
    bool enabled = true;
    RunOnModelThread([this, &enabled] { enabled = instanceModel == nullptr || instanceModel->IsEnabled(); });
    return enabled;
}

namespace
{
// Serialize and DeSerialize must agree on this name: if the model's id changes, a state saved
// under the old id counts as missing.
const char* ObjectNameOf(const ISkinModel& model)
{
    const char* name = model.GetId();
    return name != nullptr && name[0] != '\0' ? name : kDefaultObjectName;
}
} // namespace

bool CAudioPluginModel::Serialize(Serialization::IWriteDataStream& stream) const
{
    if (instanceModel == nullptr)
        return true;
    RunOnModelThread([this, &stream] {
        if (instanceModel != nullptr)
            stream.WriteObject(ObjectNameOf(*instanceModel), *instanceModel);
    });
    return true;
}

bool CAudioPluginModel::DeSerialize(const Serialization::IReadDataStream& stream)
{
    if (instanceModel == nullptr)
        return true;
    RunOnModelThread([this, &stream] {
        if (instanceModel == nullptr)
            return;
        // A partial stream that lacks the object leaves the current values alone. Only a complete
        // stream without it goes on to the reset below.
        if (stream.ReadObject(ObjectNameOf(*instanceModel), *instanceModel) || stream.IsPartial())
            return;
        // Missing from a complete state: the model's values return to their defaults.
        Serialization::CEmptyDataObject empty(stream.GetContext(), stream.IsPartial());
        instanceModel->DeSerialize(empty);
    });
    return true;
}

} // namespace Velmo::Audio::Plugin
