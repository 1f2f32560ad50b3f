#pragma once

#include "Velmo/AppEngine/ModelFileLoader.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/SingletonInstance.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/MTEventProvider.h"
#include "Velmo/System/MessageLoopThread.h"

namespace Velmo::AppEngine
{
class ISkinModel;
}

namespace Velmo::Audio::Plugin
{

class CAudioPluginInternalsBase;
class CAudioPluginModel;

// The two process-wide message-loop threads: each holder keeps one share; the first holder
// of a kind creates the thread, the last one deletes it. The plug-in thread runs the
// periodic work of every plug-in instance, the model thread every operation of the plug-in
// models.
using CPluginThreadShare =
    Core::TSingletonInstance<System::CMessageLoopThread, CAudioPluginInternalsBase, System::CCriticalSection>;
using CModelThreadShare =
    Core::TSingletonInstance<System::CMessageLoopThread, CAudioPluginModel, System::CCriticalSection>;

// The model objects a plug-in defines apart from its skin: the instance model (one per
// plug-in instance), and the shared and global models (one per process and model file,
// shared by every instance whose data paths name the same file).
class IAudioPluginModel : public virtual Core::IEnable
{
public:
    // Each null when that model is not loaded.
    virtual const AppEngine::ISkinModel* GetModel() const = 0;
    virtual AppEngine::ISkinModel* GetModel() = 0;
    virtual const AppEngine::ISkinModel* GetSharedModel() const = 0;
    virtual AppEngine::ISkinModel* GetSharedModel() = 0;
    virtual const AppEngine::ISkinModel* GetGlobalModel() const = 0;
    virtual AppEngine::ISkinModel* GetGlobalModel() = 0;
    // Republish the first and second change events of the instance and shared models (not
    // those of the global model), on the thread that fired them.
    virtual Core::IEventProvider& GetModelChangedEvent() = 0;
    virtual Core::IEventProvider& GetModelSecondaryChangedEvent() = 0;
};

// Loads, holds and unloads a plug-in's three models from the files its data paths name
// ("model.model", "shared.model", "global.model"), republishes their change events, and
// saves and restores the instance model as part of the plug-in state. The global model's
// values are also saved to "<name>.xml" in the user data folder on every change and
// restored when it is first loaded.
//
// Thread rules: every load, unload, enable and state operation runs on the model thread,
// the caller waiting until it is done (a call made on the model thread runs at once). The
// model thread is acquired on first need and released by the destructor. Enable and
// IsEnabled always go through the model thread. Not copyable.
//
// Lifecycle: Connect(connections) copies the record and loads the models; the objects the
// record links to must stay valid until UnloadModels() and Connect(nullptr) have run.
class CAudioPluginModel : public virtual IAudioPluginModel, public virtual Serialization::ISerializable
{
public:
    // `modelTagsCallback` (may be null) is called with the model factory and the file path
    // before each model file is parsed.
    explicit CAudioPluginModel(AppEngine::ModelTagsCallback modelTagsCallback);
    CAudioPluginModel(const CAudioPluginModel&) = delete;
    CAudioPluginModel& operator=(const CAudioPluginModel&) = delete;
    ~CAudioPluginModel() override;

    // With connections: loads the global, then the shared model (each unless loaded), then
    // reloads the instance model. With null: unloads the instance, shared and global
    // models.
    void Connect(const IPluginGUIConnections* connections);
    // Unloads the instance and the shared model.
    void UnloadModels();

    // The model file paths of the connections' data paths; "" without data paths.
    virtual void GetModelFilePath(Core::CCharString& out) const;
    virtual void GetSharedModelFilePath(Core::CCharString& out) const;
    virtual void GetGlobalModelFilePath(Core::CCharString& out) const;

    const AppEngine::ISkinModel* GetModel() const override { return instanceModel; }
    AppEngine::ISkinModel* GetModel() override { return instanceModel; }
    const AppEngine::ISkinModel* GetSharedModel() const override { return sharedModel; }
    AppEngine::ISkinModel* GetSharedModel() override { return sharedModel; }
    const AppEngine::ISkinModel* GetGlobalModel() const override { return globalModel; }
    AppEngine::ISkinModel* GetGlobalModel() override { return globalModel; }
    Core::IEventProvider& GetModelChangedEvent() override { return modelChangedEvent; }
    Core::IEventProvider& GetModelSecondaryChangedEvent() override { return secondaryChangedEvent; }

    // The instance model's switch; without an instance model it reads true and setting it
    // does nothing.
    void Enable(bool enabled) override;
    bool IsEnabled() const override;
    Core::IEventProvider& GetEnableChangedEvent() override { return enabledChangedEvent; }

    // Writes the instance model as the object named after it ("model" when it has no name).
    // Nothing without an instance model. Always true.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads that object into the instance model; when it is missing from a complete stream,
    // the model's values return to their defaults. Always true.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    template <class Work>
    bool RunOnModelThread(Work&& work) const;

    void LoadGlobalModel();
    void LoadSharedModel();
    void ReloadModel();
    void UnloadModel();
    void UnloadSharedModel();
    void UnloadGlobalModel();
    // On the model thread: the registry's model for `path` with one more holder, loaded and
    // registered when it is not there yet (`loadedNow` then set); null when it cannot be loaded.
    AppEngine::ISkinModel* AcquireRegisteredModel(const Core::CCharString& path, bool& loadedNow);
    // Stops listening to `model`, lets go of its registry entry and clears both arguments.
    void ReleaseRegisteredModel(AppEngine::ISkinModel*& model, Core::CCharString& path);
    void ListenToShared(AppEngine::ISkinModel& model);
    void StopListening(AppEngine::ISkinModel& model);

    void OnModelChanged() { modelChangedEvent.Notify(); }
    void OnSecondaryChanged() { secondaryChangedEvent.Notify(); }
    void OnEnabledChanged() { enabledChangedEvent.Notify(); }

    AppEngine::ISkinModel* instanceModel = nullptr; // owned
    AppEngine::ISkinModel* sharedModel = nullptr;   // held through the shared models registry
    AppEngine::ISkinModel* globalModel = nullptr;   // held through the shared models registry
    CGUIConnections connections;
    mutable CModelThreadShare modelThread;
    // Serialises the first acquisition of the share: callers on several threads may need it
    // at once.
    mutable System::CCriticalSection modelThreadLock;
    Core::CCharString instanceModelPath;
    Core::CCharString sharedModelPath;
    Core::CCharString globalModelPath;
    System::CMTEventProvider modelChangedEvent;
    Core::TCommand<CAudioPluginModel> modelChangedForwarder;
    System::CMTEventProvider secondaryChangedEvent;
    Core::TCommand<CAudioPluginModel> secondaryChangedForwarder;
    System::CMTEventProvider enabledChangedEvent;
    Core::TCommand<CAudioPluginModel> enabledChangedForwarder;
    AppEngine::ModelTagsCallback modelTagsCallback;
};

} // namespace Velmo::Audio::Plugin
