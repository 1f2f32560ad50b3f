#pragma once

#include <list>
#include <unordered_map>
#include <vector>
#include <memory>

#include "Velmo/AppEngine/SkinModel/SkinModelInterfaces.h"

namespace Velmo::AppEngine
{

// The plain skin model. Switched off at construction.
//
// Thread rules: no lock; everything runs on the model's thread (the thread of the invoker
// and timer provider it is built with). Its state is written as the object "state" (the
// model state's stored form). Every registration also registers the objects derived from
// the object (see DerivedObjects). Destruction disconnects (switches off, lets go of the
// watched objects, cuts the connections), then clears: empties the dictionaries, then
// destroys the kept objects, the last kept first (an object made over an earlier one goes
// before it). Not copyable.
class CSkinModel : public virtual ISkinModel
{
public:
    // The timer provider, invoker and property initializer are not owned and may be null.
    // `parentObjects` (not owned, may be null, must outlive the model) is where lookups of
    // ids the model's objects dictionary does not hold go on to.
    CSkinModel(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
               DataModel::Objects::ICustomPropertyInitFactory* propertyInitializer = nullptr,
               const Runtime::IConstDynamicObjectsDictionary* parentObjects = nullptr);
    CSkinModel(const CSkinModel&) = delete;
    CSkinModel& operator=(const CSkinModel&) = delete;
    ~CSkinModel() override;

    const char* GetId() const override { return id.GetCString(); }
    void SetId(const char* text) override;
    System::ITimerProvider* GetTimerProvider() const override { return timerProvider; }
    System::IThreadInvoker* GetThreadInvoker() const override { return threadInvoker; }
    DataModel::Objects::ICustomPropertyInitFactory* GetPropertyInitializer() const override
    {
        return propertyInitializer;
    }
    DataModel::Objects::ICustomPropertyInitFactory* SetPropertyInitializer(
        DataModel::Objects::ICustomPropertyInitFactory* provider) override
    {
        DataModel::Objects::ICustomPropertyInitFactory* previous = propertyInitializer;
        propertyInitializer = provider;
        return previous;
    }

    bool SaveState(CModelState& state, const Containers::IConstNamedAttributes* context, bool partial) override;
    bool RestoreState(CModelState& state) override;

    bool AddPersistentObject(const char* id, Runtime::IDynamicObject* object, bool modification) override;
    void KeepObject(Core::IDestroy* object) override;

    bool AddParam(const char* id, DataModel::ICaptureParam* object, ISkinModelExposure* exposure,
                  int ownership) override;
    using ISkinModel::AddParamProxy;
    using ISkinModel::AddConstParamProxy;
    using ISkinModel::AddCurveProxy;
    using ISkinModel::AddConstCurveProxy;
    using ISkinModel::AddStringProxy;
    using ISkinModel::AddConstStringProxy;
    using ISkinModel::AddSurfaceProxy;
    using ISkinModel::AddConstSurfaceProxy;
    using ISkinModel::AddCustomPropertyProxy;
    using ISkinModel::AddConstCustomPropertyProxy;
    bool AddParamProxy(const char* id, ICaptureParamProxy* object, ISkinModelExposure* exposure,
                       int ownership) override;
    bool AddConstParamProxy(const char* id, IConstCaptureParamProxy* object, ISkinModelExposure* exposure,
                            int ownership) override;
    bool AddCurveProxy(const char* id, ICaptureCurveProxy* object, ISkinModelExposure* exposure,
                       int ownership) override;
    bool AddConstCurveProxy(const char* id, IConstCaptureCurveProxy* object, ISkinModelExposure* exposure,
                            int ownership) override;
    bool AddStringProxy(const char* id, ICaptureStringProxy* object, ISkinModelExposure* exposure,
                        int ownership) override;
    bool AddConstStringProxy(const char* id, IConstCaptureStringProxy* object, ISkinModelExposure* exposure,
                             int ownership) override;
    bool AddSurfaceProxy(const char* id, ICaptureSurfaceProxy* object, ISkinModelExposure* exposure,
                         int ownership) override;
    bool AddConstSurfaceProxy(const char* id, IConstCaptureSurfaceProxy* object, ISkinModelExposure* exposure,
                              int ownership) override;
    bool AddCustomPropertyProxy(const char* id, ICaptureCustomPropertyProxy* object, ISkinModelExposure* exposure,
                                int ownership) override;
    bool AddConstCustomPropertyProxy(const char* id, IConstCaptureCustomPropertyProxy* object,
                                     ISkinModelExposure* exposure, int ownership) override;
    bool AddParamTimerProxy(const char* id, ICaptureParamTimerProxy* object, ISkinModelExposure* exposure,
                       int ownership) override;
    bool AddConstParam(const char* id, DataModel::IConstCaptureParam* object, ISkinModelExposure* exposure,
                       int ownership) override;
    bool AddConstParamTimerProxy(const char* id, IConstCaptureParamTimerProxy* object, ISkinModelExposure* exposure,
                            int ownership) override;
    bool AddCurveTimerProxy(const char* id, ICaptureCurveTimerProxy* object, ISkinModelExposure* exposure,
                       int ownership) override;
    bool AddConstCurveTimerProxy(const char* id, IConstCaptureCurveTimerProxy* object, ISkinModelExposure* exposure,
                            int ownership) override;
    bool AddStringTimerProxy(const char* id, ICaptureStringTimerProxy* object, ISkinModelExposure* exposure,
                        int ownership) override;
    bool AddConstStringTimerProxy(const char* id, IConstCaptureStringTimerProxy* object, ISkinModelExposure* exposure,
                             int ownership) override;
    bool AddSurfaceTimerProxy(const char* id, ICaptureSurfaceTimerProxy* object, ISkinModelExposure* exposure,
                         int ownership) override;
    bool AddConstSurfaceTimerProxy(const char* id, IConstCaptureSurfaceTimerProxy* object, ISkinModelExposure* exposure,
                              int ownership) override;
    bool AddCustomProperty(const char* id, DataModel::ICaptureCustomProperty* object, ISkinModelExposure* exposure,
                           int ownership) override;
    bool AddCustomPropertyTimerProxy(const char* id, ICaptureCustomPropertyTimerProxy* object,
                                ISkinModelExposure* exposure, int ownership) override;
    bool AddConstCustomPropertyTimerProxy(const char* id, IConstCaptureCustomPropertyTimerProxy* object,
                                     ISkinModelExposure* exposure, int ownership) override;
    bool AddString(const char* id, DataModel::ICaptureString* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConstString(const char* id, DataModel::IConstCaptureString* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddCurve(const char* id, DataModel::ICaptureCurve* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConstCurve(const char* id, DataModel::IConstCaptureCurve* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddSurface(const char* id, DataModel::ICaptureSurface* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConstSurface(const char* id, DataModel::IConstCaptureSurface* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConstCustomProperty(const char* id, DataModel::IConstCaptureCustomProperty* object, ISkinModelExposure* exposure, int ownership) override;
    IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory) override;
    const SAppScriptEngineOptions& SetScriptEngineOptions(const SAppScriptEngineOptions& options) override;
    IAppScriptEngine* GetScriptEngine() override;
    IAppScriptEngine* FindScriptEngine() const override { return scriptEngine.get(); }
    bool AddConnectedParam(const char* id, DataModel::ICaptureParam* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedConstParam(const char* id, DataModel::IConstCaptureParam* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedString(const char* id, DataModel::ICaptureString* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedConstString(const char* id, DataModel::IConstCaptureString* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedConstCurve(const char* id, DataModel::IConstCaptureCurve* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedConstSurface(const char* id, DataModel::IConstCaptureSurface* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedAction(const char* id, DataModel::Objects::IConstAction* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedCollection(const char* id, DataModel::ICollection* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddConnectedConstCollection(const char* id, DataModel::IConstCollection* object, ISkinModelExposure* exposure, int ownership) override;
    bool AddCaptureParam(const char* id, DataModel::Objects::CCaptureParam* object, ISkinModelExposure* exposure,
                         int ownership) override;
    bool AddConnectedGroup(const char* id, DataModel::IObjectsGroup* object, ISkinModelExposure* exposure,
                           int ownership) override;
    bool AddConnectedConstGroup(const char* id, DataModel::IConstObjectsGroup* object, ISkinModelExposure* exposure,
                                int ownership) override;
    bool AddAction(const char* id, DataModel::Objects::IConstAction* object, ISkinModelExposure* exposure,
                   int ownership) override;
    bool AddActionProxy(const char* id, DataModel::Objects::IConstActionProxy* object, ISkinModelExposure* exposure,
                        int ownership) override;
    void AddMetaObjects(const char* id, const Runtime::INamedObjectsFactory* metadata,
                        ISkinModelExposure* exposure) override;
    bool AddMetadataObjects(const char* id, const Runtime::INamedObjectsFactory* metadata,
                            ISkinModelExposure* exposure) override;

    IAppObjectsDictionary& GetObjects() override { return objects; }
    const IConstAppObjectsDictionary& GetObjects() const override { return objects; }
    Runtime::IDynamicObjectsDictionary& GetObjectsDictionary() override { return objects; }
    const IConstAppObjectsDictionary& GetPersistentObjects() const override { return persistentObjects; }

    Core::IEventProvider& GetPersistentChangeEvent() override { return persistentChangeEvent; }
    Core::IEventProvider& GetModificationEvent() override { return modificationEvent; }
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override;

    bool AddEvent(const char* id, Core::IEventProvider* event, ISkinModelExposure* exposure, int ownership) override;
    void AddDisconnectAndPause(DataModel::IDisconnectAndPause* item, int ownership) override;
    void AddDisconnect(Core::IDisconnect* item, int ownership) override;
    void RemoveDisconnect(Core::IDisconnect* item) override;
    void AddProxyValueUpdate(DataModel::IProxyValueUpdate* proxy) override;
    void SetProxyUpdates(bool enable) override;
    CSkinModelExposure& GetRequiredNames() override { return requiredNames; }
    CSkinModelExposure& GetExposedNames() override { return exposedNames; }
    bool AddExposedObject(const char* id, Runtime::IDynamicObject* object) override;
    const IConstAppObjectsDictionary& GetExposedObjects() const override { return exposedObjects; }
    bool RemoveObject(const char* id) override;
    void Disconnect() override;
    void Clear() override;
    CSkinMemoryBudget& GetMemoryBudget() override { return *budget; }
    void ShareMemoryBudget(CSkinMemoryBudget* shared) override;
    // What one entry of the objects dictionary charges the budget: a skin's objects with
    // their wrappers and derived objects were measured at about 1.5 KiB each.
    static constexpr int64_t ObjectBytes = 1536;
    // What the model's script engine charges the budget while it lives: one made, its script
    // interface registered, took about 400 KB. It also takes one of the budget's script
    // engines. Refused either, the model has no engine.
    static constexpr int64_t ScriptEngineBytes = 512 * 1024;

    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }
    void Enable(bool on) override;

    // Writes the persistent values as the object "state".
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads the object "state" and applies it. From a partial stream the current values are
    // taken first, so missing ones stay; from a complete stream without "state" every
    // persistent object returns to its default. Returns whether "state" was read.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    void OnPersistentChange() { persistentChangeEvent.Notify(); }
    void OnModification() { modificationEvent.Notify(); }
    // Listens to the object's changes (a collection's item changes) and to those of its
    // metadata entries.
    void Watch(Runtime::IDynamicObject& object, bool modification);
    void Unwatch(Runtime::IDynamicObject& object);
    // Plain (non-proxy) entries of the kinds that only metadata attributes bring.
    bool AddMetaCurve(const char* id, DataModel::ICaptureCurve* object, ISkinModelExposure* exposure, int ownership);
    bool AddMetaConstCurve(const char* id, DataModel::IConstCaptureCurve* object, ISkinModelExposure* exposure,
                           int ownership);
    bool AddMetaSurface(const char* id, DataModel::ICaptureSurface* object, ISkinModelExposure* exposure,
                        int ownership);
    bool AddMetaConstSurface(const char* id, DataModel::IConstCaptureSurface* object, ISkinModelExposure* exposure,
                             int ownership);
    bool AddMetaString(const char* id, DataModel::ICaptureString* object, ISkinModelExposure* exposure,
                       int ownership);
    bool AddMetaConstString(const char* id, DataModel::IConstCaptureString* object, ISkinModelExposure* exposure,
                            int ownership);
    bool AddMetaConstCustomProperty(const char* id, DataModel::IConstCaptureCustomProperty* object,
                                    ISkinModelExposure* exposure, int ownership);
    // Keeps `object` when owned, then, when the exposure allows, wraps it as `O` in a
    // dynamic object (null otherwise).
    template <class O, class Kept>
    // `accepted` (may be null) tells whether the exposure accepted the id.
    Runtime::CDynamicObject* Wrap(const char* id, Kept* object, ISkinModelExposure* exposure, int ownership,
                                  bool* accepted = nullptr);
    template <class O, class Kept>
    bool Enter(const char* id, Kept* object, ISkinModelExposure* exposure, int ownership, bool* accepted = nullptr);
    // The same for a plain proxy, which joins the update list after a registration that
    // succeeded under an accepted id.
    template <class O, class Kept>
    bool EnterPlainProxy(const char* id, Kept* object, ISkinModelExposure* exposure, int ownership);
    // The same for a timer proxy, which also offers its refresh period and, under
    // `proxyInterfaceId`, its proxy interface P.
    template <class O, class P, class Kept>
    bool EnterProxy(const char* id, Kept* object, ISkinModelExposure* exposure, int ownership,
                    const char* proxyInterfaceId);

    // First: it outlives the objects and the engine, which give their charges back when they go.
    CSkinMemoryBudget memoryBudget;
    CSkinMemoryBudget* budget = &memoryBudget;
    std::vector<DataModel::IDisconnectAndPause*> disconnectAndPauseList;
    std::vector<Core::IDisconnect*> disconnectList;
    std::vector<DataModel::IProxyValueUpdate*> proxyUpdateList;
    std::list<std::unique_ptr<Core::IDestroy>> keptObjects;
    // The metadata watch chain of each watched persistent object.
    std::unordered_map<Runtime::IDynamicObject*, std::unique_ptr<MetadataHelperCallback>> watchMap;
    System::ITimerProvider* timerProvider;
    System::IThreadInvoker* threadInvoker;
    DataModel::Objects::ICustomPropertyInitFactory* propertyInitializer;
    CAppObjectsDictionary persistentObjects;
    CAppObjectsDictionary exposedObjects;
    CAppObjectsDictionary objects;
    Core::CCharString id;
    Core::CEventProvider modificationEvent;
    Core::CEventProvider persistentChangeEvent;
    Core::CEventProvider enableChangedEvent;
    Core::TCommand<CSkinModel> persistentChangeCommand;
    Core::TCommand<CSkinModel> modificationCommand;
    bool enabled = false;
    // Declared last among the owners of objects: the engine goes before the dictionaries.
    IAppScriptEngineFactory* scriptEngineFactory = nullptr;
    SAppScriptEngineOptions scriptEngineOptions;
    std::unique_ptr<IAppScriptEngine> scriptEngine;
    // The budget that holds the engine's charge, and the load of it charged (null: none).
    CSkinMemoryBudget* engineCharged = nullptr;
    unsigned engineChargeLoad = 0;
    bool TakeScriptEngine();
    void GiveBackScriptEngine();
    template <class O, class Kept>
    bool EnterConnected(const char* id, Kept* object, ISkinModelExposure* exposure, int ownership);
    CSkinModelExposure requiredNames{1};
    CSkinModelExposure exposedNames{1};
};

} // namespace Velmo::AppEngine
