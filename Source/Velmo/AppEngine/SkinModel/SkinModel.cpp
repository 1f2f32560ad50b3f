/*
 * Turns native objects into named entries and looks after their links and saved state. The usual
 * add call keeps the object when ownership is 1, asks the exposure filter, wraps the object,
 * enters the wrapper into `objects` and then adds derived objects. Persistent and exposed entries
 * merely refer to objects held elsewhere; persistent ones are also watched, so that their changes
 * reach the model's commands. Enable pauses and resumes the pausable links together. Teardown has
 * a fixed order: links are disconnected, the dictionaries are emptied, and then the kept objects
 * go from last to first.
 */
#include "Velmo/AppEngine/SkinModel/SkinModel.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/SkinModel/DerivedObjects.h"
#include "Velmo/AppEngine/SkinModel/ModelObjectsExposure.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstActionProxy.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Value.h"
#include "Velmo/CoreUtilities/CallbackHelper.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/DisconnectAndPause.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ProxyValueUpdate.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::AppEngine
{

namespace
{
// Serialize writes under this key and DeSerialize reads under it, so changing it makes streams
// saved before unreadable.
constexpr char kStateKey[] = "state";

// The object type that an add operation takes.
template <class Add>
struct TAddTarget;
// Matches just this exact signature. AddMetadataObjects uses the deduced type to cast the
// factory's untyped pointer, so an add method with other parameters does not compile there.
template <class O>
struct TAddTarget<bool (CSkinModel::*)(const char*, O*, ISkinModelExposure*, int)>
{
    using Type = O;
};

// Null when the object does not offer the interface. The interface id and the cast type must stay
// a pair, since the pointer comes back untyped.
Core::IValueChangedEventProvider* ValueEvents(Runtime::IDynamicObject& object)
{
    return static_cast<Core::IValueChangedEventProvider*>(
        object.GetInterface(DataModel::InterfaceIds::ValueChangedEventProvider));
}

// The stream context of this framework's data streams is the application context's named
// attributes.
const Containers::IConstNamedAttributes* ContextOf(const void* context)
{
    // The cast is unchecked: a stream given to Serialize or DeSerialize must carry a context of
    // this type, or null.
    return static_cast<const Containers::IConstNamedAttributes*>(context);
}

// The proxy interfaces that the proxy interface ids stand for.
using ParamProxyFace = DataModel::TICaptureObjectProxy<DataModel::IConstCaptureParam, DataModel::ICaptureParam>;
using ConstParamProxyFace = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureParam>;
using CurveProxyFace = DataModel::TICaptureObjectProxy<DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>;
using ConstCurveProxyFace = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureCurve>;
using StringProxyFace = DataModel::TICaptureObjectProxy<DataModel::IConstCaptureString, DataModel::ICaptureString>;
using ConstStringProxyFace = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureString>;
using SurfaceProxyFace = DataModel::TICaptureObjectProxy<DataModel::IConstCaptureSurface, DataModel::ICaptureSurface>;
using ConstSurfaceProxyFace = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureSurface>;
using CustomPropertyProxyFace =
    DataModel::TICaptureObjectProxy<DataModel::IConstCaptureCustomProperty, DataModel::ICaptureCustomProperty>;
using ConstCustomPropertyProxyFace = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureCustomProperty>;

} // namespace

namespace SkinModelDetail
{
// A metadata attribute object made by its factory goes back to that factory.
class CMetaObjectHolder : public virtual Core::IDestroy
{
public:
    // Neither the factory nor the id text is copied: both must outlive the holder, because the
    // destructor needs them to give the object back.
    CMetaObjectHolder(const Runtime::INamedObjectsFactory& factory, void* object, const char* interfaceId)
        : factory(factory), object(object), interfaceId(interfaceId)
    {
    }
    // Not copyable, since two holders would give the same object back twice.
    CMetaObjectHolder(const CMetaObjectHolder&) = delete;
    CMetaObjectHolder& operator=(const CMetaObjectHolder&) = delete;
    // The id must be the one the object was created with, as the factory gets an untyped pointer
    // and has nothing else here to tell the kind by.
    ~CMetaObjectHolder() override { factory.DestroyObject(object, interfaceId); }

private:
    const Runtime::INamedObjectsFactory& factory;
    void* object;
    const char* interfaceId; // one of the static interface id texts
};
} // namespace SkinModelDetail

namespace
{
using SkinModelDetail::CMetaObjectHolder;

// Metadata containers nest; this bounds the walk.
constexpr int kMaxMetadataDepth = 16;

} // namespace

// One node of a metadata watch chain: the change event of one metadata entry (made for the
// model's thread) with the model's commands listening to it, the chain of the entry's own
// metadata, and the next node.
class MetadataHelperCallback : public virtual Core::IDestroy
{
    using CMetaObjectHolder = SkinModelDetail::CMetaObjectHolder;

public:
    MetadataHelperCallback() = default;
    MetadataHelperCallback(const MetadataHelperCallback&) = delete;
    MetadataHelperCallback& operator=(const MetadataHelperCallback&) = delete;
    // The order matters: the connections listen to the event, so they go before it, and the child
    // chain goes before the descriptor whose metadata takes its objects back.
    ~MetadataHelperCallback() override
    {
        modificationConnection.reset();
        persistentConnection.reset();
        event.reset();
        child.reset();
        childInfo.reset();
        // Unlinked one by one: a long chain must not nest destructor calls.
        std::unique_ptr<MetadataHelperCallback> rest = std::move(next);
        // For a rest of B and C, the assignment first moves C out of B and then deletes B, whose
        // own `next` is empty by then. Destructor calls therefore do not nest along the chain,
        // however long it is.
        while (rest)
            rest = std::move(rest->next);
    }
    // `childInfo` needs no test: WatchMetadata sets it just for a node that has a child.
    bool HoldsNothing() const { return !event && !persistentConnection && !modificationConnection && !child; }

    // The connections below refer to this object's event, so it must stay until both are gone.
    std::unique_ptr<CMetaObjectHolder> event;
    std::unique_ptr<CoreUtilities::CCallbackHelper> modificationConnection;
    std::unique_ptr<CoreUtilities::CCallbackHelper> persistentConnection;
    std::unique_ptr<MetadataHelperCallback> child;
    // The entry's descriptor whose metadata made `child`: kept while the child chain lives,
    // since that metadata destroys the child's objects.
    std::unique_ptr<CMetaObjectHolder> childInfo;
    // The next entry of the same metadata level; deeper levels hang under `child`.
    std::unique_ptr<MetadataHelperCallback> next;
};

namespace
{

// The chain that connects `persistent` and `modification` (either may be null) to the
// change event of every entry of `metadata` that answers `kind` (the model watches the
// serializable ones), nested metadata included; null when there is nothing to watch.
std::unique_ptr<MetadataHelperCallback> WatchMetadata(const Runtime::INamedObjectsFactory* metadata,
                                                      System::IThreadInvoker* invoker, Core::ICommand* persistent,
                                                      Core::ICommand* modification, const char* kind, int depth)
{
    // The outermost call has depth 0, so levels 0 to 15 are walked and a call with depth 16 ends
    // the recursion. This also stops metadata that leads back to itself.
    if (metadata == nullptr || depth >= kMaxMetadataDepth)
        return nullptr;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(metadata->CreateNamesIterator());
    if (!names)
        return nullptr;
    namespace Ids = DataModel::InterfaceIds;
    std::unique_ptr<MetadataHelperCallback> first;
    MetadataHelperCallback* last = nullptr;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
    {
        const char* name = names->GetValue();
        if (name == nullptr)
            continue;
        // A trial object shows whether the entry is of the wanted kind; it goes straight back
        // under the same id. An entry that fails the trial is skipped together with its nested
        // metadata.
        void* probe = metadata->CreateObject(name, kind, nullptr);
        if (probe == nullptr)
            continue;
        metadata->DestroyObject(probe, kind);
        auto node = std::make_unique<MetadataHelperCallback>();
        // Made for the model's thread: its notifications arrive there.
        if (void* made = metadata->CreateObject(name, Ids::ValueChangedEventProvider, invoker))
        {
            // The holder takes the object over before the connections are made, so it goes back to
            // the metadata with the node.
            node->event = std::make_unique<CMetaObjectHolder>(*metadata, made, Ids::ValueChangedEventProvider);
            Core::IEventProvider* event =
                &static_cast<Core::IValueChangedEventProvider*>(made)->GetValueChangedEvent();
            // Each command gets its own connection, so one entry can drive either of them or both.
            if (persistent != nullptr)
                node->persistentConnection = std::make_unique<CoreUtilities::CCallbackHelper>(event, persistent);
            if (modification != nullptr)
                node->modificationConnection = std::make_unique<CoreUtilities::CCallbackHelper>(event, modification);
        }
        // The descriptor is made without an invoker, as it is just asked for its metadata here and
        // not listened to.
        if (void* info = metadata->CreateObject(name, Ids::ConstObjectInfo, nullptr))
        {
            auto holder = std::make_unique<CMetaObjectHolder>(*metadata, info, Ids::ConstObjectInfo);
            node->child = WatchMetadata(static_cast<const DataModel::IConstObjectInfo*>(info)->GetMetadata(), invoker,
                                        persistent, modification, kind, depth + 1);
            // Without a child chain nothing depends on the descriptor, and the holder gives it
            // back at the end of this block.
            if (node->child)
                node->childInfo = std::move(holder);
        }
        // An entry with neither a change event nor a watched child is dropped here, so that a
        // metadata level without such entries yields null and the caller stores no chain.
        if (node->HoldsNothing())
            continue;
        // The address is taken before the move, which leaves `node` empty; it becomes the tail
        // that the next node is linked to, so the chain keeps the order of the names.
        MetadataHelperCallback* kept = node.get();
        if (last == nullptr)
            first = std::move(node);
        else
            last->next = std::move(node);
        last = kept;
    }
    return first;
}

// The value-changed event wins over the items-changed event of a collection; an object with
// neither gives null. Watch and Unwatch both choose through here, so a listener is removed from
// the event it was added to.
Core::IEventProvider* WatchedEvent(Runtime::IDynamicObject& object)
{
    if (Core::IValueChangedEventProvider* events = ValueEvents(object))
        return &events->GetValueChangedEvent();
    if (auto* collection =
            static_cast<DataModel::ICollection*>(object.GetInterface(DataModel::InterfaceIds::Collection)))
        return &collection->GetItemsChangedEvent();
    return nullptr;
}

} // namespace

// The chain goes to the model's kept objects and not into its watch map, so in CSkinModel it lasts
// until Clear, even when the described object is removed earlier. Both listeners must stay alive
// as long as that.
void ConnectMetadataListeners(ISkinModel& model, const DataModel::IConstObjectInfo& info, Core::ICommand* first,
                              Core::ICommand* second)
{
    if (first == nullptr && second == nullptr)
        return;
    // Every param entry, whether it is saved or not (flags such as "locked" are read-only).
    if (std::unique_ptr<MetadataHelperCallback> chain = WatchMetadata(
            info.GetMetadata(), model.GetThreadInvoker(), first, second, DataModel::InterfaceIds::ConstCaptureParam, 0))
        model.KeepObject(chain.release());
}

CSkinModel::CSkinModel(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
                       DataModel::Objects::ICustomPropertyInitFactory* propertyInitializer,
                       const Runtime::IConstDynamicObjectsDictionary* parentObjects)
    : timerProvider(timerProvider),
      threadInvoker(threadInvoker),
      propertyInitializer(propertyInitializer),
      persistentObjects(nullptr),
      exposedObjects(nullptr),
      objects(nullptr, parentObjects),
      persistentChangeCommand(this, &CSkinModel::OnPersistentChange),
      modificationCommand(this, &CSkinModel::OnModification)
{
    // The dictionary starts out charging the model's own budget, with ObjectBytes as its measure;
    // ShareMemoryBudget can point it at another one later.
    objects.SetMemoryBudget(&memoryBudget, ObjectBytes);
}

// Clear disconnects a second time. That is harmless to the lists, which the first call emptied,
// and Enable returns at once because the model is already off.
CSkinModel::~CSkinModel()
{
    Disconnect();
    Clear();
}

// Cuts the links but leaves the entries in their dictionaries. Enabling the model again does not
// bring the links or the watching back: the lists are empty and the listeners are gone.
void CSkinModel::Disconnect()
{
    // Must come first: it pauses the pausable links, and for that their list must still be filled.
    Enable(false);
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> watched(persistentObjects.CreateIterator());
    if (watched)
    {
        for (watched->Begin(); !watched->IsAtEnd(); watched->Next())
        {
            // Unwatching goes through the persistent entries, so an object must be listed there
            // for as long as it is watched.
            if (Runtime::IDynamicObject* object = watched->Get())
                Unwatch(*object);
        }
    }
    watched.reset();
    watchMap.clear();
    // Copies: a connection may remove itself or others while it disconnects.
    const std::vector<Core::IDisconnect*> disconnects = disconnectList;
    const std::vector<DataModel::IDisconnectAndPause*> pausables = disconnectAndPauseList;
    // The members are emptied before the calls, so that a RemoveDisconnect made during them works
    // on an empty list and leaves the running loops alone. The copies still hold plain pointers,
    // so a Disconnect call must not destroy an item that is yet to come.
    disconnectList.clear();
    disconnectAndPauseList.clear();
    // The list does not own the proxies. Emptying it here keeps Enable and SetProxyUpdates from
    // reaching proxies that Clear destroys afterwards.
    proxyUpdateList.clear();
    for (Core::IDisconnect* item : disconnects)
        item->Disconnect();
    for (DataModel::IDisconnectAndPause* item : pausables)
        item->Disconnect();
}

// Empties the model for reuse or destruction. Disconnecting comes first, while the objects at both
// ends of the links are still alive.
void CSkinModel::Clear()
{
    Disconnect();
    // The exposed and persistent dictionaries refer to their objects without owning them, so they
    // are emptied before `objects`, which owns the wrappers.
    exposedObjects.Clear();
    persistentObjects.Clear();
    objects.Clear();
    // Kept objects may still listen to this model's events, which are alive until the
    // members go. The last kept may depend on earlier ones (a proxy over a wrapper, a
    // listener over a proxy), so it goes first.
    while (!keptObjects.empty())
        keptObjects.pop_back();
    requiredNames.Clear();
    exposedNames.Clear();
    // The engine is destroyed before its charge is given back, so the budget covers it for its
    // whole life.
    scriptEngine.reset();
    GiveBackScriptEngine();
    // A shared budget is its owner's to start afresh; the objects gave back their charges.
    if (budget == &memoryBudget)
        memoryBudget.Reset();
}

void CSkinModel::ShareMemoryBudget(CSkinMemoryBudget* shared)
{
    // Null returns the model to its own budget. A shared budget is not owned and must outlive its
    // use here, since objects and the engine give their charges back to it.
    budget = shared != nullptr ? shared : &memoryBudget;
    objects.SetMemoryBudget(budget, ObjectBytes);
    if (scriptEngine)
    {
        scriptEngine->SetMemoryBudget(budget);
        // The engine's charge moves along (kept uncharged when the new budget refuses it).
        GiveBackScriptEngine();
        // The result is not needed: when the new budget refuses, `engineCharged` is null and the
        // later give-back does nothing.
        TakeScriptEngine();
    }
}

// Remembers which budget took the charge, because `budget` may point elsewhere by the time it is
// given back. A charge still held must be given back before this call, or its record is
// overwritten.
bool CSkinModel::TakeScriptEngine()
{
    engineCharged = budget->TakeScriptEngine(ScriptEngineBytes, engineChargeLoad) ? budget : nullptr;
    return engineCharged != nullptr;
}

void CSkinModel::GiveBackScriptEngine()
{
    // The exchange clears the record while reading it, so a second call finds null and no charge
    // is returned twice. Callers need not check whether there is an engine.
    if (CSkinMemoryBudget* charged = std::exchange(engineCharged, nullptr))
        charged->GiveBackScriptEngine(engineChargeLoad, ScriptEngineBytes);
}

bool CSkinModel::AddEvent(const char* objectId, Core::IEventProvider* event, ISkinModelExposure*, int ownership)
{
    if (event == nullptr)
        return false;
    // An event skips Wrap and gets no derived objects: its dynamic object offers just the event
    // provider interface. The caller's ownership flag goes to the TOwnership, not to the kept
    // objects.
    auto* dynamicObject = new Runtime::CDynamicObject();
    dynamicObject->AddInterface(new Core::TOwnership<Core::IEventProvider>(event, ownership),
                                DataModel::InterfaceIds::EventProvider);
    return objects.Add(objectId, dynamicObject, 1);
}

void CSkinModel::AddDisconnectAndPause(DataModel::IDisconnectAndPause* item, int ownership)
{
    if (item == nullptr)
        return;
    // An item that joins a disabled model is paused at once, to match those that Enable(false) has
    // paused; the next Enable(true) resumes it with the rest.
    if (!enabled)
        item->Pause(true);
    // The list holds a plain pointer, whatever the ownership. An item that the caller owns must
    // therefore stay alive until Disconnect drops the list.
    disconnectAndPauseList.push_back(item);
    if (ownership == 1)
        KeepObject(new CoreUtilities::TDestroyAdapter<DataModel::IDisconnectAndPause>(item));
}

// With ownership 1 the model also destroys the item, but not before Clear has disconnected it.
// With 0 the caller must take it off through RemoveDisconnect before it dies.
void CSkinModel::AddDisconnect(Core::IDisconnect* item, int ownership)
{
    if (item == nullptr)
        return;
    disconnectList.push_back(item);
    if (ownership == 1)
        KeepObject(new CoreUtilities::TDestroyAdapter<Core::IDisconnect>(item));
}

void CSkinModel::RemoveDisconnect(Core::IDisconnect* item)
{
    // Removes each occurrence of the item, so one that was added twice is gone after a single
    // call; an unknown item changes nothing.
    disconnectList.erase(std::remove(disconnectList.begin(), disconnectList.end(), item), disconnectList.end());
}

void CSkinModel::AddProxyValueUpdate(DataModel::IProxyValueUpdate* proxy)
{
    if (proxy != nullptr)
        proxyUpdateList.push_back(proxy);
}

void CSkinModel::SetProxyUpdates(bool enable)
{
    // Reaches the proxies listed at this moment. One that is added later keeps its own setting
    // until the next call.
    for (DataModel::IProxyValueUpdate* proxy : proxyUpdateList)
        proxy->EnableUpdate(enable);
}

bool CSkinModel::AddExposedObject(const char* objectId, Runtime::IDynamicObject* object)
{
    // Without a given object the id is looked up in `objects`, so the object must have been added
    // before it is exposed.
    if (object == nullptr)
        object = objects.Find(objectId);
    if (object == nullptr)
        return false;
    exposedObjects.Add(objectId, object, 0);
    return true;
}

// Removes the entries of this id. An object that was kept under ownership 1 stays in the kept
// objects until Clear, as other objects may depend on it.
bool CSkinModel::RemoveObject(const char* objectId)
{
    // Listeners come off while the object is still alive, and the two dictionaries that merely
    // refer to it let go before `objects` may destroy it.
    if (Runtime::IDynamicObject* object = objects.Find(objectId))
        Unwatch(*object);
    exposedObjects.Remove(objectId);
    persistentObjects.Remove(objectId);
    // Asked before the removal, after which the answer would be lost. FindOwn is used because
    // `objects` was also given the parent's objects, and the result is about this model's entry.
    const bool present = objects.FindOwn(objectId) != nullptr;
    objects.Remove(objectId);
    return present;
}

void CSkinModel::SetId(const char* text)
{
    // Null is stored as an empty text, since a string cannot be assigned from a null pointer.
    id = text != nullptr ? text : "";
}

bool CSkinModel::SaveState(CModelState& state, const Containers::IConstNamedAttributes* context, bool partial)
{
    return state.CaptureModelState(persistentObjects, context, partial);
}

// Applies the state with the model switched off, so that paused links do not react to values that
// are half old and half new. A model that was off stays off; one that was on is switched on again
// even when applying fails.
bool CSkinModel::RestoreState(CModelState& state)
{
    const bool wasEnabled = enabled;
    if (wasEnabled)
        Enable(false);
    const bool applied = state.ApplyModelState(persistentObjects);
    if (wasEnabled)
        Enable(true);
    return applied;
}

// A null object stands for the entry already in `objects` under this id. The model does not take
// the object over here, so it must outlive its persistent entry.
bool CSkinModel::AddPersistentObject(const char* objectId, Runtime::IDynamicObject* object, bool modification)
{
    if (object == nullptr)
        object = objects.Find(objectId);
    if (object == nullptr)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "skin model: no object '%s' to make persistent", objectId ? objectId : "");
        return false;
    }
    // A refused entry is not watched: Disconnect finds watched objects through this dictionary and
    // would leave the listeners of an unlisted one in place.
    if (!persistentObjects.Add(objectId, object, 0))
        return false;
    Watch(*object, modification);
    return true;
}

// `modification` decides whether changes also reach the modification command; the
// persistent-change command is connected in either case.
void CSkinModel::Watch(Runtime::IDynamicObject& object, bool modification)
{
    if (Core::IEventProvider* event = WatchedEvent(object))
    {
        event->AddListener(persistentChangeCommand);
        if (modification)
            event->AddListener(modificationCommand);
    }
    // An object's metadata is watched once, whatever ids it is persistent under.
    auto* info = static_cast<const DataModel::IConstObjectInfo*>(
        object.GetInterface(DataModel::InterfaceIds::ConstObjectInfo));
    // The map is keyed by the object's address. Once a chain exists, a later call for the same
    // object leaves it as it is, even with another `modification` value.
    if (info == nullptr || watchMap.count(&object) != 0)
        return;
    if (std::unique_ptr<MetadataHelperCallback> chain = WatchMetadata(
            info->GetMetadata(), threadInvoker, &persistentChangeCommand, modification ? &modificationCommand : nullptr,
            DataModel::InterfaceIds::ValueSerializable, 0))
        watchMap.emplace(&object, std::move(chain));
}

void CSkinModel::Unwatch(Runtime::IDynamicObject& object)
{
    if (Core::IEventProvider* event = WatchedEvent(object))
    {
        // Both commands are taken off, because it is not recorded whether the object was watched
        // with `modification`.
        event->RemoveListener(persistentChangeCommand);
        event->RemoveListener(modificationCommand);
    }
    // The chain must go while the object lives. A key left behind could match a new object at the
    // same address, and Watch would then skip that object's metadata.
    watchMap.erase(&object);
}

// Takes ownership, so the same object must not be handed over twice. The order of the calls
// counts: Clear destroys the last one first, so an object must be kept after those it depends on.
void CSkinModel::KeepObject(Core::IDestroy* object)
{
    if (object != nullptr)
        keptObjects.emplace_back(object);
}

// `O` is the kind that the entry offers and `Kept` the type through which the object is destroyed.
// Null comes back for a null object, a null or refused id and a failed wrapping; `accepted` tells
// the last case from the others, as it is set once the filter has agreed.
template <class O, class Kept>
Runtime::CDynamicObject* CSkinModel::Wrap(const char* objectId, Kept* object, ISkinModelExposure* exposure,
                                          int ownership, bool* accepted)
{
    if (object == nullptr)
        return nullptr;
    // Ownership is taken before the filter is asked, so a refused object is still destroyed by the
    // model and the caller need not look at the outcome.
    if (ownership == 1)
        KeepObject(new CoreUtilities::TDestroyAdapter<Kept>(object));
    if (objectId == nullptr || (exposure != nullptr && !exposure->IsExposed(objectId)))
        return nullptr;
    if (accepted != nullptr)
        *accepted = true;
    // The conversion makes the wrapper see the kind `O` and not the type the caller passed, which
    // may offer more.
    O* face = object;
    const DataModel::CModelObjectWrapper wrapper(propertyInitializer, nullptr, threadInvoker);
    return wrapper.CreateDynamicObject(face, 0, 2);
}

// Wraps, enters and derives, in that order. When the filter refuses "a" but accepts
// "a.ResetValue", Wrap gives null with `entered` false, no entry is made for "a", and AddSet can
// still add the derived one.
template <class O, class Kept>
bool CSkinModel::Enter(const char* objectId, Kept* object, ISkinModelExposure* exposure, int ownership,
                       bool* accepted)
{
    bool entered = false;
    Runtime::CDynamicObject* dynamicObject = Wrap<O>(objectId, object, exposure, ownership, &entered);
    // Reported before the entry is made, so true means that the filter agreed and not that the add
    // succeeded. Callers must test the result as well.
    if (accepted != nullptr)
        *accepted = entered;
    if (dynamicObject == nullptr)
    {
        // A base id the exposure rejects still gets the derived objects it accepts.
        if (object == nullptr || objectId == nullptr || entered)
            return false;
    }
    else if (!objects.Add(objectId, dynamicObject, 1))
        return false;
    // The result now depends on the derived objects. When one of them fails the call gives false,
    // although the base entry is already in place and stays.
    return DerivedObjects::AddSet(*this, objectId, object, exposure);
}

// Like Enter, for proxies whose entry also offers their refresh time and the proxy interface `P`.
// `P` must be the type that `proxyInterfaceId` stands for, as users of the entry get an untyped
// pointer for that id.
template <class O, class P, class Kept>
bool CSkinModel::EnterProxy(const char* objectId, Kept* object, ISkinModelExposure* exposure, int ownership,
                            const char* proxyInterfaceId)
{
    bool entered = false;
    Runtime::CDynamicObject* dynamicObject = Wrap<O>(objectId, object, exposure, ownership, &entered);
    if (dynamicObject == nullptr)
    {
        if (object == nullptr || objectId == nullptr || entered)
            return false;
    }
    else
    {
        // Both interfaces are added without ownership: Wrap has already handed the proxy to the
        // kept objects if the model is to own it. They go in before the entry is made, so the
        // entry is complete once it can be found.
        dynamicObject->AddInterface<Core::IRefreshTime>(object, 0);
        dynamicObject->AddInterface(new Core::TOwnership<P>(object, 0), proxyInterfaceId);
        if (!objects.Add(objectId, dynamicObject, 1))
            return false;
        // A proxy whose own id was refused does not get here, so Enable and SetProxyUpdates leave
        // it alone even if derived objects of it were entered.
        AddProxyValueUpdate(object);
    }
    O* face = object;
    // Passing `O*` makes AddSet choose by the object's kind and not by the proxy's class.
    return DerivedObjects::AddSet(*this, objectId, face, exposure);
}

template <class O, class Kept>
bool CSkinModel::EnterPlainProxy(const char* objectId, Kept* object, ISkinModelExposure* exposure, int ownership)
{
    // The proxy is kept as itself and entered as its kind, whose derived objects it gets.
    if (object != nullptr && ownership == 1)
        KeepObject(new CoreUtilities::TDestroyAdapter<Kept>(object));
    bool accepted = false;
    O* face = object;
    // Ownership 0, because the proxy was kept above as its own type; passing 1 would keep it again
    // and destroy it twice.
    const bool result = Enter<O>(objectId, face, exposure, 0, &accepted);
    // Both tests are needed: `result` alone is also true when the filter refused the base id and
    // just derived objects were entered.
    if (result && accepted)
        AddProxyValueUpdate(object);
    return result;
}

// The kind has to be named, since the argument is the proxy type and the kind cannot be deduced
// from it. Proxies added this way get no refresh-time or proxy interface in their entry; those of
// the TimerProxy methods do.
bool CSkinModel::AddParamProxy(const char* objectId, ICaptureParamProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::ICaptureParam>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstParamProxy(const char* objectId, IConstCaptureParamProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::IConstCaptureParam>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddCurveProxy(const char* objectId, ICaptureCurveProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::ICaptureCurve>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstCurveProxy(const char* objectId, IConstCaptureCurveProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::IConstCaptureCurve>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddStringProxy(const char* objectId, ICaptureStringProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::ICaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstStringProxy(const char* objectId, IConstCaptureStringProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::IConstCaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddSurfaceProxy(const char* objectId, ICaptureSurfaceProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::ICaptureSurface>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstSurfaceProxy(const char* objectId, IConstCaptureSurfaceProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::IConstCaptureSurface>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddCustomPropertyProxy(const char* objectId, ICaptureCustomPropertyProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::ICaptureCustomProperty>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstCustomPropertyProxy(const char* objectId, IConstCaptureCustomPropertyProxy* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterPlainProxy<DataModel::IConstCaptureCustomProperty>(objectId, object, exposure, ownership);
}

// The plain add methods register neither a disconnection nor a proxy update. An object that
// listens to others must come in through an AddConnected method, or Disconnect will not reach it.
bool CSkinModel::AddString(const char* objectId, DataModel::ICaptureString* object, ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstString(const char* objectId, DataModel::IConstCaptureString* object, ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddCurve(const char* objectId, DataModel::ICaptureCurve* object, ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureCurve>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstCurve(const char* objectId, DataModel::IConstCaptureCurve* object, ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCurve>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddSurface(const char* objectId, DataModel::ICaptureSurface* object, ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureSurface>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstSurface(const char* objectId, DataModel::IConstCaptureSurface* object, ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureSurface>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstCustomProperty(const char* objectId, DataModel::IConstCaptureCustomProperty* object, ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCustomProperty>(objectId, object, exposure, ownership);
}

// Gives back the previous factory, so that a caller can put it back later. The factory is not
// owned, and an engine that already exists stays in use.
IAppScriptEngineFactory* CSkinModel::SetScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    IAppScriptEngineFactory* previous = scriptEngineFactory;
    scriptEngineFactory = factory;
    return previous;
}

// The options go to the factory when GetScriptEngine makes the engine, so they must be set before
// its first successful call. The returned reference is to the model's own copy.
const SAppScriptEngineOptions& CSkinModel::SetScriptEngineOptions(const SAppScriptEngineOptions& options)
{
    scriptEngineOptions = options;
    return scriptEngineOptions;
}

// Makes the engine on first use. Null means that there is no factory, that the budget refused or
// that the factory made nothing; none of these is remembered, so a later call tries again.
IAppScriptEngine* CSkinModel::GetScriptEngine()
{
    // An existing engine is returned even after the factory was set to null.
    if (scriptEngine || scriptEngineFactory == nullptr)
        return scriptEngine.get();
    // Each engine of a skin and its sub-skins counts against their memory budget while it
    // lives, so that they cannot keep making them.
    if (!TakeScriptEngine())
        return nullptr;
    scriptEngine.reset(scriptEngineFactory->CreateScriptEngine(&scriptEngineOptions));
    // The charge was taken before the engine was made, so a failed creation must return it;
    // otherwise repeated tries would use up the budget.
    if (!scriptEngine)
        GiveBackScriptEngine();
    else
    {
        scriptEngine->SetMemoryBudget(budget);
        // Ownership 0, because `scriptEngine` owns the engine. Clear disconnects and empties the
        // list before it resets that pointer.
        AddDisconnect(scriptEngine.get(), 0);
    }
    return scriptEngine.get();
}

// Enters the object and registers its connection, if its class has one. With ownership 0 and a
// refused id nothing is registered, and the connection stays the caller's to end.
template <class O, class Kept>
bool CSkinModel::EnterConnected(const char* objectId, Kept* object, ISkinModelExposure* exposure, int ownership)
{
    bool accepted = false;
    // `accepted` is needed beside the result, which is also true when just derived objects of a
    // refused id were entered.
    const bool result = Enter<O>(objectId, object, exposure, ownership, &accepted);
    // The object's concrete class brings the connection. One the model keeps is disconnected
    // before the kept objects go even when its entry was refused: it may listen to an
    // object kept after it.
    if ((result && accepted) || ownership == 1)
        if (auto* connection = dynamic_cast<Core::IDisconnect*>(object))
            AddDisconnect(connection, 0);
    return result;
}

bool CSkinModel::AddConnectedParam(const char* objectId, DataModel::ICaptureParam* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::ICaptureParam>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedConstParam(const char* objectId, DataModel::IConstCaptureParam* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::IConstCaptureParam>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedString(const char* objectId, DataModel::ICaptureString* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::ICaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedConstString(const char* objectId, DataModel::IConstCaptureString* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::IConstCaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedConstCurve(const char* objectId, DataModel::IConstCaptureCurve* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::IConstCaptureCurve>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedConstSurface(const char* objectId, DataModel::IConstCaptureSurface* object, ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::IConstCaptureSurface>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedAction(const char* objectId, DataModel::Objects::IConstAction* object,
                                    ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::Objects::IConstAction>(objectId, object, exposure, ownership);
}

// The collection counterpart of EnterConnected. It adds no derived objects and needs no cast to
// find the connection, as the collection type is itself a disconnectable one.
template <class C>
static bool AddCollectionTo(CSkinModel& model, CAppObjectsDictionary& objects, const char* objectId, C* object,
                            ISkinModelExposure* exposure, int ownership, System::IThreadInvoker* invoker)
{
    if (object == nullptr || objectId == nullptr)
        return false;
    // A kept collection is disconnected whether or not its entry is made.
    if (ownership == 1)
    {
        model.KeepObject(new CoreUtilities::TDestroyAdapter<C>(object));
        model.AddDisconnect(object, 0);
    }
    // A refusal is not a failure here. There are no derived objects to try, so the call ends with
    // true.
    if (exposure != nullptr && !exposure->IsExposed(objectId))
        return true;
    const DataModel::CModelObjectWrapper wrapper(nullptr, nullptr, invoker);
    Runtime::CDynamicObject* dynamicObject = wrapper.CreateDynamicObject(object, 0, 2);
    if (dynamicObject == nullptr || !objects.Add(objectId, dynamicObject, 1))
        return false;
    // A collection with ownership 1 was registered above; registering it again would disconnect it
    // twice.
    if (ownership != 1)
        model.AddDisconnect(object, 0);
    return true;
}

bool CSkinModel::AddConnectedCollection(const char* objectId, DataModel::ICollection* object,
                                        ISkinModelExposure* exposure, int ownership)
{
    return AddCollectionTo(*this, objects, objectId, object, exposure, ownership, threadInvoker);
}

bool CSkinModel::AddConnectedConstCollection(const char* objectId, DataModel::IConstCollection* object,
                                             ISkinModelExposure* exposure, int ownership)
{
    return AddCollectionTo(*this, objects, objectId, object, exposure, ownership, threadInvoker);
}

bool CSkinModel::AddAction(const char* objectId, DataModel::Objects::IConstAction* object,
                           ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::Objects::IConstAction>(objectId, object, exposure, ownership);
}

// Unlike EnterPlainProxy, this hands the proxy to Enter under its own type, so Enter does the
// keeping and AddSet gets an IConstActionProxy pointer.
bool CSkinModel::AddActionProxy(const char* objectId, DataModel::Objects::IConstActionProxy* object,
                                ISkinModelExposure* exposure, int ownership)
{
    bool accepted = false;
    const bool result = Enter<DataModel::Objects::IConstAction>(objectId, object, exposure, ownership, &accepted);
    if (result && accepted)
        AddProxyValueUpdate(object);
    return result;
}

// The entry offers ICaptureParam, while AddSet gets the concrete CCaptureParam pointer and can
// choose its derived objects by that class.
bool CSkinModel::AddCaptureParam(const char* objectId, DataModel::Objects::CCaptureParam* object,
                                 ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureParam>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedGroup(const char* objectId, DataModel::IObjectsGroup* object,
                                   ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::IObjectsGroup>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConnectedConstGroup(const char* objectId, DataModel::IConstObjectsGroup* object,
                                        ISkinModelExposure* exposure, int ownership)
{
    return EnterConnected<DataModel::IConstObjectsGroup>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddParam(const char* objectId, DataModel::ICaptureParam* object, ISkinModelExposure* exposure,
                          int ownership)
{
    return Enter<DataModel::ICaptureParam>(objectId, object, exposure, ownership);
}

// The face type and the interface id name the same proxy kind and must be changed together. The
// compiler cannot check the pair, because the id is plain data; the same holds for the other
// TimerProxy methods.
bool CSkinModel::AddParamTimerProxy(const char* objectId, ICaptureParamTimerProxy* object, ISkinModelExposure* exposure,
                               int ownership)
{
    return EnterProxy<DataModel::ICaptureParam, ParamProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::CaptureParamProxy);
}

bool CSkinModel::AddConstParam(const char* objectId, DataModel::IConstCaptureParam* object,
                               ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureParam>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddConstParamTimerProxy(const char* objectId, IConstCaptureParamTimerProxy* object,
                                    ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::IConstCaptureParam, ConstParamProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::ConstCaptureParamProxy);
}

bool CSkinModel::AddCurveTimerProxy(const char* objectId, ICaptureCurveTimerProxy* object, ISkinModelExposure* exposure,
                               int ownership)
{
    return EnterProxy<DataModel::ICaptureCurve, CurveProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::CaptureCurveProxy);
}

bool CSkinModel::AddConstCurveTimerProxy(const char* objectId, IConstCaptureCurveTimerProxy* object,
                                    ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::IConstCaptureCurve, ConstCurveProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::ConstCaptureCurveProxy);
}

bool CSkinModel::AddStringTimerProxy(const char* objectId, ICaptureStringTimerProxy* object,
                                ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::ICaptureString, StringProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::CaptureStringProxy);
}

bool CSkinModel::AddConstStringTimerProxy(const char* objectId, IConstCaptureStringTimerProxy* object,
                                     ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::IConstCaptureString, ConstStringProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::ConstCaptureStringProxy);
}

bool CSkinModel::AddSurfaceTimerProxy(const char* objectId, ICaptureSurfaceTimerProxy* object,
                                 ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::ICaptureSurface, SurfaceProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::CaptureSurfaceProxy);
}

bool CSkinModel::AddConstSurfaceTimerProxy(const char* objectId, IConstCaptureSurfaceTimerProxy* object,
                                      ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::IConstCaptureSurface, ConstSurfaceProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::ConstCaptureSurfaceProxy);
}

bool CSkinModel::AddCustomProperty(const char* objectId, DataModel::ICaptureCustomProperty* object,
                                   ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureCustomProperty>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddCustomPropertyTimerProxy(const char* objectId, ICaptureCustomPropertyTimerProxy* object,
                                        ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::ICaptureCustomProperty, CustomPropertyProxyFace>(objectId, object, exposure, ownership,
                      DataModel::InterfaceIds::CaptureCustomPropertyProxy);
}

bool CSkinModel::AddConstCustomPropertyTimerProxy(const char* objectId, IConstCaptureCustomPropertyTimerProxy* object,
                                             ISkinModelExposure* exposure, int ownership)
{
    return EnterProxy<DataModel::IConstCaptureCustomProperty, ConstCustomPropertyProxyFace>(objectId, object, exposure,
                                                                                            ownership,
                      DataModel::InterfaceIds::ConstCaptureCustomPropertyProxy);
}

// Drops the result. A caller that must know whether each add succeeded uses AddMetadataObjects.
void CSkinModel::AddMetaObjects(const char* objectId, const Runtime::INamedObjectsFactory* metadata,
                                ISkinModelExposure* exposure)
{
    AddMetadataObjects(objectId, metadata, exposure);
}

// Enters the attributes of `objectId` under ids such as "a.meta.locked" for object "a" and
// attribute "locked". One failed add makes the result false but does not stop the rest. No
// metadata, or no names in it, counts as success.
bool CSkinModel::AddMetadataObjects(const char* objectId, const Runtime::INamedObjectsFactory* metadata,
                                    ISkinModelExposure* exposure)
{
    if (objectId == nullptr || metadata == nullptr)
        return true;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(metadata->CreateNamesIterator());
    if (!names)
        return true;
    namespace Ids = DataModel::InterfaceIds;
    bool result = true;
    // Makes the entry as the kind of `interfaceId`, keeps it (it goes back to the metadata
    // that made it) and registers it with its own derived objects under the same filter;
    // false when the entry is not of that kind.
    auto enter = [this, metadata, exposure, &result](const char* name, const char* id, const char* interfaceId,
                                                      auto add) {
        using Add = decltype(add);
        using O = typename TAddTarget<Add>::Type;
        // Its changes are relayed to the model's thread.
        void* object = metadata->CreateObject(name, interfaceId, threadInvoker);
        if (object == nullptr)
            return false;
        // Kept before the add and whatever its result, since the object must go back to the
        // metadata in any case. The metadata must therefore stay alive until Clear has destroyed
        // the kept objects.
        KeepObject(new CMetaObjectHolder(*metadata, object, interfaceId));
        // The add stands on the left so that it still runs after an earlier failure. Its ownership
        // is 0 because the holder above already has the object.
        result = (this->*add)(id, static_cast<O*>(object), exposure, 0) && result;
        return true;
    };
    for (names->Begin(); !names->IsAtEnd(); names->Next())
    {
        const char* name = names->GetValue();
        if (name == nullptr)
            continue;
        // The text lives for one round of the loop, and `id` points into it, so `id` must not be
        // stored beyond that.
        const std::string fullId = std::string(objectId) + ".meta." + name;
        const char* id = fullId.c_str();
        // A refusal here skips the attribute altogether, so its derived objects are not tried,
        // unlike those of a base id that Enter finds refused.
        if (exposure != nullptr && !exposure->IsExposed(id))
            continue;
        // The first kind the metadata can make wins and the rest are not tried. A read-only param
        // fails as CaptureParam and goes in as ConstCaptureParam; an entry offering both a param
        // and a string becomes a param. The writable kind must stay before its read-only one, and
        // each id must fit the parameter type of its add method. An entry of no listed kind is
        // left out without changing the result.
        enter(name, id, Ids::CaptureParam, &CSkinModel::AddParam) ||
            enter(name, id, Ids::ConstCaptureParam, &CSkinModel::AddConstParam) ||
            enter(name, id, Ids::CaptureString, &CSkinModel::AddMetaString) ||
            enter(name, id, Ids::ConstCaptureString, &CSkinModel::AddMetaConstString) ||
            enter(name, id, Ids::CaptureCurve, &CSkinModel::AddMetaCurve) ||
            enter(name, id, Ids::ConstCaptureCurve, &CSkinModel::AddMetaConstCurve) ||
            enter(name, id, Ids::CaptureSurface, &CSkinModel::AddMetaSurface) ||
            enter(name, id, Ids::ConstCaptureSurface, &CSkinModel::AddMetaConstSurface) ||
            enter(name, id, Ids::CaptureCustomProperty, &CSkinModel::AddCustomProperty) ||
            enter(name, id, Ids::ConstCaptureCustomProperty, &CSkinModel::AddMetaConstCustomProperty);
    }
    return result;
}

// AddMetadataObjects takes the address of this and the other AddMeta methods, so their parameter
// list must stay the one that TAddTarget matches.
bool CSkinModel::AddMetaCurve(const char* objectId, DataModel::ICaptureCurve* object, ISkinModelExposure* exposure,
                              int ownership)
{
    return Enter<DataModel::ICaptureCurve>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddMetaConstCurve(const char* objectId, DataModel::IConstCaptureCurve* object,
                                   ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCurve>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddMetaSurface(const char* objectId, DataModel::ICaptureSurface* object,
                                ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureSurface>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddMetaConstSurface(const char* objectId, DataModel::IConstCaptureSurface* object,
                                     ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureSurface>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddMetaString(const char* objectId, DataModel::ICaptureString* object,
                               ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::ICaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddMetaConstString(const char* objectId, DataModel::IConstCaptureString* object,
                                    ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureString>(objectId, object, exposure, ownership);
}

bool CSkinModel::AddMetaConstCustomProperty(const char* objectId, DataModel::IConstCaptureCustomProperty* object,
                                            ISkinModelExposure* exposure, int ownership)
{
    return Enter<DataModel::IConstCaptureCustomProperty>(objectId, object, exposure, ownership);
}

// The log is handed to `objects`, and what that returns is passed on. The message in
// AddPersistentObject takes another way, through LogDiagnostic.
Core::IMessageLog* CSkinModel::SetMessageLog(Core::IMessageLog* log)
{
    return objects.SetMessageLog(log);
}

// The two directions run in opposite order: switching on updates the proxies and resumes the links
// before listeners are told, and switching off tells the listeners before the links are paused.
void CSkinModel::Enable(bool on)
{
    // A repeated call does nothing, so listeners hear of real changes and items are not paused
    // twice in a row.
    if (on == enabled)
        return;
    if (on)
    {
        // What proxies held back arrives before the links follow again.
        for (DataModel::IProxyValueUpdate* proxy : std::vector<DataModel::IProxyValueUpdate*>(proxyUpdateList))
            proxy->UpdateValue();
        // The loop runs over a copy, because a resumed link may add or remove items, and that
        // would invalidate a loop over the member itself.
        for (DataModel::IDisconnectAndPause* item : std::vector<DataModel::IDisconnectAndPause*>(disconnectAndPauseList))
            item->Pause(false);
        // Set before the notification, so that a listener that asks the model sees the new state.
        enabled = true;
        enableChangedEvent.Notify();
        return;
    }
    enabled = false;
    enableChangedEvent.Notify();
    // The pause comes last, so links still pass on what the listeners change in answer to the
    // event.
    for (DataModel::IDisconnectAndPause* item : std::vector<DataModel::IDisconnectAndPause*>(disconnectAndPauseList))
        item->Pause(true);
}

// Writes the state of the persistent objects in full, not as a partial one; other entries are not
// saved.
bool CSkinModel::Serialize(Serialization::IWriteDataStream& stream) const
{
    CModelState state(propertyInitializer);
    state.CaptureModelState(persistentObjects, ContextOf(stream.GetContext()), false);
    return stream.WriteObject(kStateKey, state);
}

bool CSkinModel::DeSerialize(const Serialization::IReadDataStream& stream)
{
    CModelState state(propertyInitializer);
    // For a partial stream the state first takes the model's present values, and the stream is
    // then read on top of them.
    if (stream.IsPartial())
        SaveState(state, ContextOf(stream.GetContext()), true);
    const bool read = stream.ReadObject(kStateKey, state);
    // After a failed full read the state may be half filled, so it is emptied before it is
    // applied. A partial one is not emptied, because it holds the present values captured above.
    if (!read && !stream.IsPartial())
        state.Clear();
    // The state is applied whether or not the read succeeded; the returned value tells about the
    // reading alone.
    RestoreState(state);
    return read;
}

} // namespace Velmo::AppEngine
