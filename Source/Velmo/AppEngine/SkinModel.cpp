/*
 * Files skin objects under text ids, watches the persistent ones for changes, and saves and
 * restores their state. The typed Add calls end in Enter, which wraps an object as a dynamic
 * object and puts it in objects; AddPersistentObject then lists chosen ones in persistentObjects
 * as well. SaveState, RestoreState and the two stream methods work on that second collection
 * through a CModelState. Objects handed over for good sit in keptObjects, which the destructor
 * empties from the back once both collections are cleared.
 */
#include "Velmo/AppEngine/SkinModel.h"

#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Value.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ModelObjectWrapper.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::AppEngine
{

namespace Detail
{
// Finds the interface type O inside the type of an Add member pointer. AddMetaObjects needs it to
// cast the factory's untyped pointer to exactly what that Add call takes. The primary template has
// no body, so a member with another signature fails to compile.
template <class Add>
struct TAddTarget;
template <class O>
struct TAddTarget<bool (CSkinModel::*)(const char*, O*, ISkinModelExposure*, int)>
{
    using Type = O;
};
} // namespace Detail

namespace
{
constexpr char kStateKey[] = "state";

// GetInterface gives an untyped pointer, so the cast holds only while the id and the type name the
// same interface. Callers take null to mean an object without value events.
Core::IValueChangedEventProvider* ValueEvents(Runtime::IDynamicObject& object)
{
    return static_cast<Core::IValueChangedEventProvider*>(
        object.GetInterface(DataModel::InterfaceIds::ValueChangedEventProvider));
}

// The stream context of this framework's data streams is the application context's named
// attributes.
const Containers::IConstNamedAttributes* ContextOf(const void* context)
{
    return static_cast<const Containers::IConstNamedAttributes*>(context);
}

// A metadata attribute object made by its factory goes back to that factory.
class CMetaObjectHolder : public virtual Core::IDestroy
{
public:
    CMetaObjectHolder(const Runtime::INamedObjectsFactory& factory, void* object, const char* interfaceId)
        : factory(factory), object(object), interfaceId(interfaceId)
    {
    }
    CMetaObjectHolder(const CMetaObjectHolder&) = delete;
    CMetaObjectHolder& operator=(const CMetaObjectHolder&) = delete;
    // The factory is held by reference and used here, so it has to outlive this holder, which in
    // turn lives until the model's destructor.
    ~CMetaObjectHolder() override { factory.DestroyObject(object, interfaceId); }

private:
    const Runtime::INamedObjectsFactory& factory;
    void* object;
    const char* interfaceId; // one of the static interface id texts
};
} // namespace

CSkinModel::CSkinModel(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
                       DataModel::Objects::ICustomPropertyInitFactory* propertyInitializer)
    : timerProvider(timerProvider),
      threadInvoker(threadInvoker),
      propertyInitializer(propertyInitializer),
      persistentObjects(nullptr),
      objects(nullptr),
      persistentChangeCommand(this, &CSkinModel::OnPersistentChange),
      modificationCommand(this, &CSkinModel::OnModification)
{
}

// The order matters: the listeners come off while the watched objects still exist, then the
// collections go, then the kept objects that the entries point to.
CSkinModel::~CSkinModel()
{
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> watched(persistentObjects.CreateIterator());
    if (watched)
    {
        for (watched->Begin(); !watched->IsAtEnd(); watched->Next())
        {
            if (Runtime::IDynamicObject* object = watched->Get())
                Unwatch(*object);
        }
    }
    // The iterator is dropped before the collection it walks is cleared.
    watched.reset();
    // Persistent entries may be the same dynamic objects that the other collection holds, since
    // AddPersistentObject looks them up there, so this list of references goes first.
    persistentObjects.Clear();
    objects.Clear();
    // Kept objects may still listen to this model's events, which are alive until the
    // members go. The last kept may depend on earlier ones, so it goes first.
    while (!keptObjects.empty())
        keptObjects.pop_back();
}

void CSkinModel::SetId(const char* text)
{
    id = text != nullptr ? text : "";
}

bool CSkinModel::SaveState(CModelState& state, const Containers::IConstNamedAttributes* context, bool partial)
{
    return state.CaptureModelState(persistentObjects, context, partial);
}

bool CSkinModel::RestoreState(CModelState& state)
{
    // The model is off while values are applied, and enable listeners hear of both switches. A
    // model that was already off stays off and sends nothing. It is switched on again even when
    // the state could not be applied.
    const bool wasEnabled = enabled;
    if (wasEnabled)
        Enable(false);
    const bool applied = state.ApplyModelState(persistentObjects);
    if (wasEnabled)
        Enable(true);
    return applied;
}

// With a null object the id is looked up among the entered objects, so the object must have been
// entered before this call. The id then serves for both collections.
bool CSkinModel::AddPersistentObject(const char* objectId, Runtime::IDynamicObject* object, bool modification)
{
    if (object == nullptr)
        object = objects.Find(objectId);
    if (object == nullptr)
        return false;
    // A refused object returns before any listener is added. The destructor finds what to unwatch
    // by walking this collection, so a listener on an object outside it would stay behind.
    if (!persistentObjects.Add(objectId, object, 0))
        return false;
    // An object without value events is still saved and restored; its changes just go unreported.
    if (Core::IValueChangedEventProvider* events = ValueEvents(*object))
    {
        events->GetValueChangedEvent().AddListener(persistentChangeCommand);
        if (modification)
            events->GetValueChangedEvent().AddListener(modificationCommand);
    }
    return true;
}

// Whether modificationCommand was added is not remembered per object, so both commands are removed
// here.
void CSkinModel::Unwatch(Runtime::IDynamicObject& object)
{
    if (Core::IValueChangedEventProvider* events = ValueEvents(object))
    {
        events->GetValueChangedEvent().RemoveListener(persistentChangeCommand);
        events->GetValueChangedEvent().RemoveListener(modificationCommand);
    }
}

// Takes the object over until the destructor runs. As that frees the last kept first, whatever an
// object depends on must be kept before the object itself.
void CSkinModel::KeepObject(Core::IDestroy* object)
{
    if (object != nullptr)
        keptObjects.emplace_back(object);
}

// O is the interface the object is shown under, Kept the type it came in as. They are the same for
// plain objects; for a timer proxy O is the model interface, and the proxy itself is reachable
// through the optional extra interfaces.
template <class O, class Kept>
bool CSkinModel::Enter(const char* objectId, Kept* object, ISkinModelExposure* exposure, int ownership,
                       Core::IRefreshTime* refreshTime, const char* proxyInterfaceId)
{
    if (object == nullptr)
        return false;
    // Ownership passes before the checks that may refuse the entry. With ownership 1 a non-null
    // object therefore belongs to the model even when the result is false, and the caller must not
    // delete it.
    if (ownership == 1)
        KeepObject(new CoreUtilities::TDestroyAdapter<Kept>(object));
    if (objectId == nullptr || (exposure != nullptr && !exposure->IsExposed(objectId)))
        return false;
    // The conversion to O is made on the typed pointer, which adjusts the address where O is not
    // the first base.
    O* face = object;
    const DataModel::CModelObjectWrapper wrapper(propertyInitializer, nullptr, threadInvoker);
    Runtime::CDynamicObject* dynamicObject = wrapper.CreateDynamicObject(face, 0, 2);
    if (dynamicObject == nullptr)
        return false;
    if (refreshTime != nullptr)
        dynamicObject->AddInterface(refreshTime, 0);
    // The record is made with 0 because the object already has an owner: keptObjects or the
    // caller.
    if (proxyInterfaceId != nullptr)
        dynamicObject->AddInterface(new Core::TOwnership<Kept>(object, 0), proxyInterfaceId);
    // The new dynamic object goes over to the collection (1), unlike in AddPersistentObject, which
    // adds with 0.
    return objects.Add(objectId, dynamicObject, 1);
}

// A plain param has no timer proxy behind it, so there is neither a refresh time nor a proxy
// interface to add.
bool CSkinModel::AddParam(const char* objectId, DataModel::ICaptureParam* object, ISkinModelExposure* exposure,
                          int ownership)
{
    return Enter<DataModel::ICaptureParam>(objectId, object, exposure, ownership, nullptr, nullptr);
}

// The same object goes in three ways: as the param that is shown, as the refresh time, and under
// the proxy's own interface id. The other proxy methods follow this pattern.
bool CSkinModel::AddParamProxy(const char* objectId, ICaptureParamTimerProxy* object, ISkinModelExposure* exposure,
                               int ownership)
{
    return Enter<DataModel::ICaptureParam>(objectId, object, exposure, ownership, object,
                                           DataModel::InterfaceIds::CaptureParamProxy);
}

bool CSkinModel::AddConstParam(const char* objectId, DataModel::IConstCaptureParam* object,
                               ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureParam>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddConstParamProxy(const char* objectId, IConstCaptureParamTimerProxy* object,
                                    ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureParam>(objectId, object, exposure, ownership, object,
                                                DataModel::InterfaceIds::ConstCaptureParamProxy);
}

// The interface id has to match the type of the object argument. It is only a text, so a wrong
// pair would still compile and readers would cast to the wrong type.
bool CSkinModel::AddCurveProxy(const char* objectId, ICaptureCurveTimerProxy* object, ISkinModelExposure* exposure,
                               int ownership)
{
    return Enter<DataModel::ICaptureCurve>(objectId, object, exposure, ownership, object,
                                           DataModel::InterfaceIds::CaptureCurveProxy);
}

bool CSkinModel::AddConstCurveProxy(const char* objectId, IConstCaptureCurveTimerProxy* object,
                                    ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCurve>(objectId, object, exposure, ownership, object,
                                                DataModel::InterfaceIds::ConstCaptureCurveProxy);
}

bool CSkinModel::AddStringProxy(const char* objectId, ICaptureStringTimerProxy* object,
                                ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureString>(objectId, object, exposure, ownership, object,
                                            DataModel::InterfaceIds::CaptureStringProxy);
}

bool CSkinModel::AddConstStringProxy(const char* objectId, IConstCaptureStringTimerProxy* object,
                                     ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureString>(objectId, object, exposure, ownership, object,
                                                 DataModel::InterfaceIds::ConstCaptureStringProxy);
}

bool CSkinModel::AddSurfaceProxy(const char* objectId, ICaptureSurfaceTimerProxy* object,
                                 ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureSurface>(objectId, object, exposure, ownership, object,
                                             DataModel::InterfaceIds::CaptureSurfaceProxy);
}

bool CSkinModel::AddConstSurfaceProxy(const char* objectId, IConstCaptureSurfaceTimerProxy* object,
                                      ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureSurface>(objectId, object, exposure, ownership, object,
                                                  DataModel::InterfaceIds::ConstCaptureSurfaceProxy);
}

bool CSkinModel::AddCustomProperty(const char* objectId, DataModel::ICaptureCustomProperty* object,
                                   ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureCustomProperty>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddCustomPropertyProxy(const char* objectId, ICaptureCustomPropertyTimerProxy* object,
                                        ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureCustomProperty>(objectId, object, exposure, ownership, object,
                                                    DataModel::InterfaceIds::CaptureCustomPropertyProxy);
}

bool CSkinModel::AddConstCustomPropertyProxy(const char* objectId, IConstCaptureCustomPropertyTimerProxy* object,
                                             ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCustomProperty>(objectId, object, exposure, ownership, object,
                                                         DataModel::InterfaceIds::ConstCaptureCustomPropertyProxy);
}

// Enters each exposed metadata attribute as an object of its own: attribute "color" of object
// "gain" gets the id "gain.meta.color". The metadata factory must outlive this model, because the
// kept holders give the objects back to it.
void CSkinModel::AddMetaObjects(const char* objectId, const Runtime::INamedObjectsFactory* metadata,
                                ISkinModelExposure* exposure)
{
    if (objectId == nullptr || metadata == nullptr)
        return;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(metadata->CreateNamesIterator());
    if (!names)
        return;
    namespace Ids = DataModel::InterfaceIds;
    using namespace DataModel;
    // Makes the attribute as the kind of `interfaceId`, keeps it (it goes back to the
    // metadata that made it) and enters it; false when the attribute is not of that kind.
    auto enter = [this, metadata](const char* name, const char* id, const char* interfaceId, auto add) {
        using Add = decltype(add);
        using O = typename Detail::TAddTarget<Add>::Type;
        void* object = metadata->CreateObject(name, interfaceId, nullptr);
        if (object == nullptr)
            return false;
        // The holder is kept before the entry is made, so the object returns to its factory even
        // if the add is refused. The add itself then gets ownership 0, and no exposure because the
        // loop has already asked it.
        KeepObject(new CMetaObjectHolder(*metadata, object, interfaceId));
        (this->*add)(id, static_cast<O*>(object), nullptr, 0);
        // True tells that the attribute is of this kind, not that the entry was accepted.
        // Otherwise a refused entry would send the chain on to make the attribute again as another
        // kind.
        return true;
    };
    for (names->Begin(); !names->IsAtEnd(); names->Next())
    {
        const char* name = names->GetValue();
        if (name == nullptr)
            continue;
        // The string must live through the whole chain below, since id points into it.
        const std::string fullId = std::string(objectId) + ".meta." + name;
        const char* id = fullId.c_str();
        if (exposure != nullptr && !exposure->IsExposed(id))
            continue;
        // The first kind the factory can make ends the chain. Each writable kind is tried before
        // its read-only one, so an attribute that offers both becomes writable. One that offers
        // none of the ten is passed over.
        enter(name, id, Ids::CaptureParam, &CSkinModel::AddParam) ||
            enter(name, id, Ids::ConstCaptureParam, &CSkinModel::AddConstParam) ||
            enter(name, id, Ids::CaptureCurve, &CSkinModel::AddMetaCurve) ||
            enter(name, id, Ids::ConstCaptureCurve, &CSkinModel::AddMetaConstCurve) ||
            enter(name, id, Ids::CaptureSurface, &CSkinModel::AddMetaSurface) ||
            enter(name, id, Ids::ConstCaptureSurface, &CSkinModel::AddMetaConstSurface) ||
            enter(name, id, Ids::CaptureString, &CSkinModel::AddMetaString) ||
            enter(name, id, Ids::ConstCaptureString, &CSkinModel::AddMetaConstString) ||
            enter(name, id, Ids::CaptureCustomProperty, &CSkinModel::AddCustomProperty) ||
            enter(name, id, Ids::ConstCaptureCustomProperty, &CSkinModel::AddMetaConstCustomProperty);
    }
}

// AddCurveProxy wants a timer proxy, while a metadata attribute is a plain curve, so it enters
// here without a refresh time. The other AddMeta methods below do the same for their kinds.
bool CSkinModel::AddMetaCurve(const char* objectId, DataModel::ICaptureCurve* object, ISkinModelExposure* exposure,
                              int ownership)
{
    return Enter<DataModel::ICaptureCurve>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddMetaConstCurve(const char* objectId, DataModel::IConstCaptureCurve* object,
                                   ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCurve>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddMetaSurface(const char* objectId, DataModel::ICaptureSurface* object,
                                ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureSurface>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddMetaConstSurface(const char* objectId, DataModel::IConstCaptureSurface* object,
                                     ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureSurface>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddMetaString(const char* objectId, DataModel::ICaptureString* object,
                               ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureString>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddMetaConstString(const char* objectId, DataModel::IConstCaptureString* object,
                                    ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureString>(objectId, object, exposure, ownership, nullptr, nullptr);
}

bool CSkinModel::AddMetaConstCustomProperty(const char* objectId, DataModel::IConstCaptureCustomProperty* object,
                                            ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCustomProperty>(objectId, object, exposure, ownership, nullptr, nullptr);
}

// Only the collection of entered objects gets the log; the persistent one is not told.
Core::IMessageLog* CSkinModel::SetMessageLog(Core::IMessageLog* log)
{
    return objects.SetMessageLog(log);
}

// A call that changes nothing sends no event. The flag is set before the event, so a listener that
// asks the model sees the new value.
void CSkinModel::Enable(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    enableChangedEvent.Notify();
}

bool CSkinModel::Serialize(Serialization::IWriteDataStream& stream) const
{
    CModelState state(propertyInitializer);
    // The last argument asks for a full capture here; DeSerialize passes true for a partial one.
    state.CaptureModelState(persistentObjects, ContextOf(stream.GetContext()), false);
    return stream.WriteObject(kStateKey, state);
}

bool CSkinModel::DeSerialize(const Serialization::IReadDataStream& stream)
{
    CModelState state(propertyInitializer);
    // A partial stream may leave values out. The state is first filled with the current ones, so
    // that what the stream does not mention keeps its value when the state is applied.
    if (stream.IsPartial())
        SaveState(state, ContextOf(stream.GetContext()), true);
    const bool read = stream.ReadObject(kStateKey, state);
    // A full read that failed may have filled part of the state; clearing it keeps a half-read
    // mixture from being applied.
    if (!read && !stream.IsPartial())
        state.Clear();
    // The state is applied whatever the read gave, and the result tells of the read alone.
    RestoreState(state);
    return read;
}

} // namespace Velmo::AppEngine
