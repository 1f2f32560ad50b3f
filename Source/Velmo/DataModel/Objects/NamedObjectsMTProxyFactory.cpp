/*
 * Creates and destroys proxies through which a client thread uses named objects that live on
 * another thread. CreateObject finds the object by name and looks the interface id up in a static
 * table, whose create function queries the real interface and wraps it in a new proxy. The proxies
 * defined here reach the real object mostly through RunOnOwner, which blocks the caller until the
 * owner's side is done. A proxy leaves as a void* made from exactly the interface asked for, so
 * DestroyObject must be given the same id as CreateObject was.
 */
#include "Velmo/DataModel/Objects/NamedObjectsMTProxyFactory.h"

#include <atomic>
#include <memory>

#include <boost/unordered_map.hpp>

#include "Velmo/DataModel/Objects/CaptureObjectMTProxy.h"
#include "Velmo/DataModel/Objects/ConstCaptureObjectMTProxy.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/DataModel/EventProviderMTProxy.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/ProxyLifetime.h"
#include "Velmo/DataModel/Objects/ConstActionMTProxy.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Core/TextHash.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::DataModel::Objects
{

namespace
{

// Adapts any callable to the command interface that an invoker takes. The callable is held by
// value, but what a lambda captured by reference must still outlive Execute.
template <class F>
class CCallCommand : public Core::ICommand
{
public:
    explicit CCallCommand(F function) : function(std::move(function)) {}
    void Execute() override { function(); }

private:
    F function;
};

// Runs `function` on the owner's side and waits for it.
template <class F>
bool RunOnOwner(System::IThreadInvoker* owner, F function)
{
    // The command sits on this stack frame, and callers pass lambdas that refer to their own
    // locals. That works only because the call waits; posting it instead would leave dangling
    // references. Callers treat a false result as the function not having run.
    CCallCommand<F> command(std::move(function));
    return owner->InvokeAndWait(&command, 0);
}

// The descriptor seen from another thread. Name and comment are copied on the owner's side
// and re-read only when the real descriptor changed since the last copy (`dirty`). A change is
// announced through the client invoker; an announcement that finds the copy already refreshed
// is skipped, since its reader has seen the new descriptor. Announcements still queued when
// the proxy dies run as no-ops (`lifetime`).
class CConstObjectInfoProxy : public IConstObjectInfo
{
public:
    CConstObjectInfoProxy(const IConstObjectInfo* real, System::IThreadInvoker* clientInvoker,
                          System::IThreadInvoker* ownerInvoker)
        : real(real), ownerInvoker(ownerInvoker), clientInvoker(clientInvoker),
          listener(this, &CConstObjectInfoProxy::OnRealChanged),
          notifyCommand(this, &CConstObjectInfoProxy::NotifyIfDirty)
    {
        // Done in the body because the listener may fire as soon as it is added, and by then every
        // member, lifetime included, must exist. It is added before the copy is taken, so a change
        // that follows the copy is still noticed. If the owner refuses, registered stays false and
        // dirty stays true.
        registered = RunOnOwner(ownerInvoker, [this] {
            this->real->GetInfoChangedEvent().AddListener(listener);
            CopyFromReal();
        });
    }

    // The two commands hold this object's address, and the real event refers to this object's
    // listener, so a copy could not share them.
    CConstObjectInfoProxy(const CConstObjectInfoProxy&) = delete;
    CConstObjectInfoProxy& operator=(const CConstObjectInfoProxy&) = delete;

    ~CConstObjectInfoProxy() override
    {
        // Comes before the listener is removed, so announcements that are already queued cannot
        // reach an object that is being torn down.
        lifetime.Withdraw();
        // The constructor never reached the real descriptor, so there is no listener to take off.
        if (!registered)
            return;
        // An invoker that refuses no longer runs its thread's commands, so the listener can
        // be taken off here.
        if (!RunOnOwner(ownerInvoker, [this] { RemoveListener(); }))
            RemoveListener();
    }

    const char* GetName() const override
    {
        // The text comes from the local copy, which the next refresh sets anew, so the pointer
        // should not be kept across later calls. If the owner refuses the refresh, the previous
        // copy is returned.
        Refresh();
        return copy.GetName();
    }
    const char* GetComment() const override
    {
        Refresh();
        return copy.GetComment();
    }
    const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override { return metadata.load(); }
    Core::IEventProvider& GetInfoChangedEvent() const override { return changedEvent; }

private:
    void Refresh() const
    {
        // While the copy is current, a getter costs one atomic load and no switch to the owner.
        // When it is stale, the caller waits during the copying, so it does not read the texts
        // while they are being replaced.
        if (dirty.load())
            RunOnOwner(ownerInvoker, [this] { CopyFromReal(); });
    }

    // Owner's side. The flag is cleared first, so a change made while copying marks the
    // copy stale again.
    void CopyFromReal() const
    {
        dirty.store(false);
        copy.SetName(real->GetName());
        copy.SetComment(real->GetComment());
        metadata.store(real->GetMetadata());
    }

    // Owner's side, on every change of the real descriptor.
    void OnRealChanged()
    {
        // Set before the announcement, because NotifyIfDirty drops a call that finds the flag
        // clear. Without a client invoker the listeners run right here, on the owner's side.
        dirty.store(true);
        if (clientInvoker)
            lifetime.Post(*clientInvoker, notifyCommand);
        else
            changedEvent.Notify();
    }

    // Client's side; may have been posted several times before it runs.
    void NotifyIfDirty()
    {
        // Two quick changes post this twice. If a listener reads the name during the first run,
        // Refresh clears the flag and the second run does nothing; if nobody reads, both runs
        // notify.
        if (dirty.load())
            changedEvent.Notify();
    }

    void RemoveListener() { real->GetInfoChangedEvent().RemoveListener(listener); }

    const IConstObjectInfo* const real;
    System::IThreadInvoker* const ownerInvoker;
    System::IThreadInvoker* const clientInvoker;
    // Mutable, like the members below it, because the const getters refresh the cached state.
    mutable CObjectInfo copy;
    // Atomic because the owner's side stores it while GetMetadata loads it without waiting for the
    // owner.
    mutable std::atomic<const Runtime::IClonableNamedObjectsFactory*> metadata{nullptr};
    // Starts true, so if the constructor's copy was refused, the first read of the name or comment
    // tries again.
    mutable std::atomic<bool> dirty{true};
    mutable System::CMTEventProvider changedEvent;
    Core::TCommand<CConstObjectInfoProxy> listener;
    Core::TCommand<CConstObjectInfoProxy> notifyCommand;
    // True only once the listener has been added on the owner's side; the destructor relies on it.
    bool registered = false;
    CProxyLifetime lifetime;
};

// Forwards just the change event. The real event is looked up once, on the constructing thread
// rather than through the invoker, and its address is kept, so the real provider must outlive this
// proxy.
class CValueChangedEventProviderMTProxy : public Core::IValueChangedEventProvider
{
public:
    CValueChangedEventProviderMTProxy(Core::IValueChangedEventProvider* real, System::IThreadInvoker* clientInvoker,
                                      System::IThreadInvoker* ownerInvoker)
        : event(&real->GetValueChangedEvent(), clientInvoker, ownerInvoker)
    {
    }
    Core::IEventProvider& GetValueChangedEvent() override { return event; }

private:
    CEventProviderMTProxy event;
};

// Halves of the value-serialization proxies: the real operation runs on the owner's side
// while the caller waits; the caller must not touch the stream meanwhile.
class CValueSerializeProxy : public virtual Serialization::IValueSerialize
{
public:
    CValueSerializeProxy(Serialization::IValueSerialize* real, System::IThreadInvoker* owner)
        : realWriter(real), writerOwner(owner)
    {
    }
    bool SerializeValue(Serialization::IWriteDataStream& stream) const override
    {
        // Filled in on the owner's side while this frame waits. False covers both a refused call
        // and a failed write; the caller cannot tell them apart.
        bool result = false;
        if (!RunOnOwner(writerOwner, [&] { result = realWriter->SerializeValue(stream); }))
            return false;
        return result;
    }

private:
    Serialization::IValueSerialize* realWriter;
    System::IThreadInvoker* writerOwner;
};

class CValueDeSerializeProxy : public virtual Serialization::IValueDeSerialize
{
public:
    CValueDeSerializeProxy(Serialization::IValueDeSerialize* real, System::IThreadInvoker* owner)
        : realReader(real), readerOwner(owner)
    {
    }
    bool DeSerializeValue(const Serialization::IReadDataStream& stream) override
    {
        // As with writing, false means either that the owner refused, and the real object read
        // nothing, or that its own read failed.
        bool result = false;
        if (!RunOnOwner(readerOwner, [&] { result = realReader->DeSerializeValue(stream); }))
            return false;
        return result;
    }

private:
    Serialization::IValueDeSerialize* realReader;
    System::IThreadInvoker* readerOwner;
};

// Joins the two halves over one real object. The virtual bases let the overrides inherited from
// the halves satisfy the combined interface, so no method is needed here. Each half keeps its own
// pointer, already converted to the interface it calls.
class CValueSerializableProxy : public CValueSerializeProxy,
                                public CValueDeSerializeProxy,
                                public virtual Serialization::IValueSerializable
{
public:
    CValueSerializableProxy(Serialization::IValueSerializable* real, System::IThreadInvoker* owner)
        : CValueSerializeProxy(real, owner), CValueDeSerializeProxy(real, owner)
    {
    }
};

using CreateFunction = void* (*)(Runtime::IDynamicObject& object, System::IThreadInvoker* client,
                                 System::IThreadInvoker* owner);
using DestroyFunction = void (*)(void* object);

// Both functions of an entry must use the same interface type: create turns a pointer of that type
// into void*, and destroy turns it back.
struct SProxyEntry
{
    CreateFunction create;
    DestroyFunction destroy;
};

template <class I>
void DestroyAs(void* object)
{
    delete static_cast<I*>(object);
}

// Casts back to the type that belongs to the id asked for. A null answer stays null, which the
// create functions take as the object lacking that interface.
template <class I>
I* Query(Runtime::IDynamicObject& object)
{
    return static_cast<I*>(object.GetInterface(Runtime::TInterfaceId<I>::Get()));
}

// Entries of one value kind: W writable, C read-only, CInfo the descriptor class.
template <class W, class C, class CInfo>
struct TKindEntries
{
    using Proxy = TCaptureObjectMTProxy<W, C, CInfo>;
    using ConstProxy = TConstCaptureObjectMTProxy<C, CInfo>;
    using IProxy = TICaptureObjectProxy<C, W>;
    using IConstProxy = TIConstCaptureObjectProxy<C>;

    // The cast to W* must come before the conversion to void*. The proxy has several interfaces,
    // which can sit at different addresses, and DestroyAs<W> expects the address of the W part.
    static void* CreateWritable(Runtime::IDynamicObject& object, System::IThreadInvoker* client,
                                System::IThreadInvoker* owner)
    {
        W* real = Query<W>(object);
        return real ? static_cast<W*>(new Proxy(real, client, owner)) : nullptr;
    }
    // Builds the same proxy class as CreateWritable but hands out its IProxy side. The real object
    // still needs to offer only W.
    static void* CreateWritableProxy(Runtime::IDynamicObject& object, System::IThreadInvoker* client,
                                     System::IThreadInvoker* owner)
    {
        W* real = Query<W>(object);
        return real ? static_cast<IProxy*>(new Proxy(real, client, owner)) : nullptr;
    }
    // Asks for C rather than W, so an object that is only readable can be proxied too.
    static void* CreateConst(Runtime::IDynamicObject& object, System::IThreadInvoker* client,
                             System::IThreadInvoker* owner)
    {
        C* real = Query<C>(object);
        return real ? static_cast<C*>(new ConstProxy(real, client, owner)) : nullptr;
    }
    static void* CreateConstProxy(Runtime::IDynamicObject& object, System::IThreadInvoker* client,
                                  System::IThreadInvoker* owner)
    {
        C* real = Query<C>(object);
        return real ? static_cast<IConstProxy*>(new ConstProxy(real, client, owner)) : nullptr;
    }

    // Adds four entries for one value kind, each pairing a create function with the destroy
    // function for the same interface. For example, an object made under proxyId leaves as IProxy*
    // and is deleted as IProxy*. An id that is already in the table would be overwritten.
    static void Register(boost::unordered_map<const char*, SProxyEntry, Runtime::CTextHash, Runtime::CTextEqual>& table,
                         const char* proxyId, const char* constProxyId)
    {
        table[Runtime::TInterfaceId<W>::Get()] = {&CreateWritable, &DestroyAs<W>};
        table[proxyId] = {&CreateWritableProxy, &DestroyAs<IProxy>};
        table[Runtime::TInterfaceId<C>::Get()] = {&CreateConst, &DestroyAs<C>};
        table[constProxyId] = {&CreateConstProxy, &DestroyAs<IConstProxy>};
    }
};

void* CreateActionProxy(Runtime::IDynamicObject& object, System::IThreadInvoker* client, System::IThreadInvoker* owner)
{
    auto* real = static_cast<IConstAction*>(object.GetInterface(IConstAction::InterfaceId));
    return real ? static_cast<IConstAction*>(new CConstActionMTProxy(real, client, owner)) : nullptr;
}

// The real descriptor is held as const since the proxy only reads it and listens to its event, yet
// the result is handed out as a non-const interface pointer to match DestroyAs<IConstObjectInfo>.
void* CreateInfoProxy(Runtime::IDynamicObject& object, System::IThreadInvoker* client, System::IThreadInvoker* owner)
{
    auto* real = static_cast<const IConstObjectInfo*>(object.GetInterface(IConstObjectInfo::InterfaceId));
    return real ? static_cast<IConstObjectInfo*>(new CConstObjectInfoProxy(real, client, owner)) : nullptr;
}

void* CreateValueChangedProxy(Runtime::IDynamicObject& object, System::IThreadInvoker* client,
                              System::IThreadInvoker* owner)
{
    auto* real = Query<Core::IValueChangedEventProvider>(object);
    return real ? static_cast<Core::IValueChangedEventProvider*>(
                      new CValueChangedEventProviderMTProxy(real, client, owner))
                : nullptr;
}

// The client invoker is left unnamed here and in the next two functions: these proxies only run
// blocking calls and have no change to announce.
void* CreateSerializeProxy(Runtime::IDynamicObject& object, System::IThreadInvoker*, System::IThreadInvoker* owner)
{
    auto* real = Query<Serialization::IValueSerialize>(object);
    return real ? static_cast<Serialization::IValueSerialize*>(new CValueSerializeProxy(real, owner)) : nullptr;
}

void* CreateDeSerializeProxy(Runtime::IDynamicObject& object, System::IThreadInvoker*, System::IThreadInvoker* owner)
{
    auto* real = Query<Serialization::IValueDeSerialize>(object);
    return real ? static_cast<Serialization::IValueDeSerialize*>(new CValueDeSerializeProxy(real, owner)) : nullptr;
}

// Needs the combined interface on the real object; one that offers just one half gives null here
// and is reached through that half's own id.
void* CreateSerializableProxy(Runtime::IDynamicObject& object, System::IThreadInvoker*, System::IThreadInvoker* owner)
{
    auto* real = Query<Serialization::IValueSerializable>(object);
    return real ? static_cast<Serialization::IValueSerializable*>(new CValueSerializableProxy(real, owner)) : nullptr;
}

using CProxyTable = boost::unordered_map<const char*, SProxyEntry, Runtime::CTextHash, Runtime::CTextEqual>;

// Built once, on first use, and only read afterwards; the keys are the static id texts.
const CProxyTable& GetProxyTable()
{
    // A local static is initialised exactly once even if several threads arrive together, so later
    // lookups need no lock. The map stores the key pointers, not copies of the texts.
    static const CProxyTable table = [] {
        CProxyTable t;
        namespace Ids = InterfaceIds;
        // The writable proxy id comes before the read-only one. Both are plain texts, so swapping
        // them would compile and tie each id to the wrong interface.
        TKindEntries<ICaptureParam, IConstCaptureParam, CParamInfo>::Register(t, Ids::CaptureParamProxy,
                                                                              Ids::ConstCaptureParamProxy);
        TKindEntries<ICaptureString, IConstCaptureString, CStringInfo>::Register(t, Ids::CaptureStringProxy,
                                                                                 Ids::ConstCaptureStringProxy);
        TKindEntries<ICaptureCurve, IConstCaptureCurve, CCurveInfo>::Register(t, Ids::CaptureCurveProxy,
                                                                              Ids::ConstCaptureCurveProxy);
        TKindEntries<ICaptureSurface, IConstCaptureSurface, CSurfaceInfo>::Register(t, Ids::CaptureSurfaceProxy,
                                                                                    Ids::ConstCaptureSurfaceProxy);
        TKindEntries<ICaptureCustomProperty, IConstCaptureCustomProperty, CCustomPropertyInfo>::Register(
            t, Ids::CaptureCustomPropertyProxy, Ids::ConstCaptureCustomPropertyProxy);
        // The remaining interfaces have one entry each. A new one needs its id here, a create
        // function that casts to the interface before returning, and DestroyAs of that same
        // interface.
        t[Ids::ConstAction] = {&CreateActionProxy, &DestroyAs<IConstAction>};
        t[Ids::ConstObjectInfo] = {&CreateInfoProxy, &DestroyAs<IConstObjectInfo>};
        t[Ids::ValueChangedEventProvider] = {&CreateValueChangedProxy, &DestroyAs<Core::IValueChangedEventProvider>};
        t[Ids::ValueSerialize] = {&CreateSerializeProxy, &DestroyAs<Serialization::IValueSerialize>};
        t[Ids::ValueDeSerialize] = {&CreateDeSerializeProxy, &DestroyAs<Serialization::IValueDeSerialize>};
        t[Ids::ValueSerializable] = {&CreateSerializableProxy, &DestroyAs<Serialization::IValueSerializable>};
        return t;
    }();
    return table;
}

} // namespace

CNamedObjectsMTProxyFactory::CNamedObjectsMTProxyFactory(const Runtime::IConstDynamicObjectsDictionary* source,
                                                         System::IThreadInvoker* ownerInvoker)
    : source(source), ownerInvoker(ownerInvoker)
{
    // The result is dropped on purpose: the call makes the table exist before the first request,
    // so that request does not pay for building it.
    GetProxyTable();
}

void* CNamedObjectsMTProxyFactory::CreateObject(const char* name, const char* interfaceId,
                                                System::IThreadInvoker* clientInvoker) const
{
    // clientInvoker is not checked, because null is a valid choice that makes announcements run at
    // once.
    if (!source || !ownerInvoker || !name || !interfaceId)
        return nullptr;
    Runtime::IDynamicObject* object = source->Find(name);
    if (!object)
        return nullptr;
    const CProxyTable& table = GetProxyTable();
    auto entry = table.find(interfaceId);
    if (entry == table.end())
        return nullptr;
    // Can still give null: the id is known, but the object found may not offer that interface.
    return entry->second.create(*object, clientInvoker, ownerInvoker);
}

bool CNamedObjectsMTProxyFactory::DestroyObject(void* object, const char* interfaceId) const
{
    if (!interfaceId)
        return false;
    // Only the table is needed, so this works without a dictionary or an owner invoker. An unknown
    // id gives false even for a null object, while a known id with null gives true.
    const CProxyTable& table = GetProxyTable();
    auto entry = table.find(interfaceId);
    if (entry == table.end())
        return false;
    if (object)
        entry->second.destroy(object);
    return true;
}

Containers::IConstValueIterator<const char*>* CNamedObjectsMTProxyFactory::CreateNamesIterator() const
{
    // Lists whatever names the dictionary gives, without checking that their objects have an
    // interface that can be proxied. Without a dictionary there is no iterator at all.
    return source ? source->CreateNamesIterator() : nullptr;
}

} // namespace Velmo::DataModel::Objects
