#include "Velmo/DataModel/Objects/MTSharedMetadata.h"

#include <utility>
#include <vector>

#include "Velmo/Containers/ConstValueIteratorMux.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/AttributeValueSerializer.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/MTCaptureCurve.h"
#include "Velmo/DataModel/Objects/MTCaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MTCaptureString.h"
#include "Velmo/DataModel/Objects/MTCaptureSurface.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/DataModel/Objects/NamedObjectsMTProxyFactory.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::DataModel::Objects
{

namespace
{

// What adding an attribute of one kind needs: the object class, its interfaces and its
// value writer and reader (none for the function and property kinds, which have no
// single-value form).
struct SParamKind
{
    using Object = CMTCaptureParam;
    using IConstInfo = IConstParamInfo;
    using C = IConstCaptureParam;
    using W = ICaptureParam;
    static Serialization::IValueSerialize* MakeSerializer(Object& o) { return new CParamAttributeSerializer(o); }
    static Serialization::IValueSerializable* MakeDeSerializer(Object& o) { return new CParamAttributeDeSerializer(o); }
};

struct SStringKind
{
    using Object = CMTCaptureString;
    using IConstInfo = IConstStringInfo;
    using C = IConstCaptureString;
    using W = ICaptureString;
    static Serialization::IValueSerialize* MakeSerializer(Object& o) { return new CStringAttributeSerializer(o); }
    static Serialization::IValueSerializable* MakeDeSerializer(Object& o)
    {
        return new CStringAttributeDeSerializer(o);
    }
};

template <class O, class I, class CI, class WI>
struct TFunctionKind
{
    using Object = O;
    using IConstInfo = I;
    using C = CI;
    using W = WI;
    static Serialization::IValueSerialize* MakeSerializer(Object&) { return nullptr; }
    static Serialization::IValueSerializable* MakeDeSerializer(Object&) { return nullptr; }
};

using SCurveKind = TFunctionKind<CMTCaptureCurve, IConstCurveInfo, IConstCaptureCurve, ICaptureCurve>;
using SSurfaceKind = TFunctionKind<CMTCaptureSurface, IConstSurfaceInfo, IConstCaptureSurface, ICaptureSurface>;
using SCustomPropertyKind = TFunctionKind<CMTCaptureCustomProperty, IConstCustomPropertyInfo,
                                          IConstCaptureCustomProperty, ICaptureCustomProperty>;

// The attribute as a dynamic object that owns it. A read-only exposure answers no writable
// id, which is how read-only attributes refuse writes.
template <class Kind>
Runtime::CDynamicObject* Expose(typename Kind::Object* object, bool writable)
{
    auto* exposed = new Runtime::CDynamicObject(writable ? 9 : 5);
    exposed->AddInterface<typename Kind::C>(object, 1);
    exposed->AddInterface<Core::IValueChangedEventProvider>(object, 0);
    exposed->AddInterface<Core::IConstCapture>(object, 0);
    exposed->AddInterface<IConstObjectInfo>(static_cast<IConstObjectInfo*>(&object->GetInfo()), 0);
    if (Serialization::IValueSerialize* serializer = Kind::MakeSerializer(*object))
        exposed->AddInterface<Serialization::IValueSerialize>(serializer, 1);
    if (writable)
    {
        exposed->AddInterface<typename Kind::W>(object, 0);
        exposed->AddInterface<Core::ICapture>(object, 0);
        if (Serialization::IValueSerializable* reader = Kind::MakeDeSerializer(*object))
        {
            exposed->AddInterface<Serialization::IValueSerializable>(reader, 1);
            exposed->AddInterface<Serialization::IValueDeSerialize>(reader, 0);
        }
    }
    return exposed;
}

CParamInfo MakeFlagInfo(const char* name, const char* labels, double defaultValue, const char* comment)
{
    return CParamInfo(0, 0, 1, defaultValue, name, "", comment, labels ? new CEnumToText(labels, 0, false) : nullptr);
}

} // namespace

// Attributes and factories with the lock they share. Once a second metadata holds it, it is
// not changed any more: adding copies first, and proxies of writable attributes come from a
// private copy.
struct CMTSharedMetadata::SContent
{
    SContent() = default;
    // The caller holds the source's lock.
    explicit SContent(const SContent& source);
    SContent& operator=(const SContent&) = delete;
    ~SContent()
    {
        extraFactories.reset();
        attributes.Clear();
    }

    template <class Kind>
    typename Kind::Object* AddAttribute(const char* name, const typename Kind::IConstInfo& info, bool writable);
    template <class Kind>
    bool CopyAs(const char* name, Runtime::IDynamicObject& source);
    void CopyAttribute(const char* name, Runtime::IDynamicObject& source);

    // Member order is the destruction order in reverse: factories die first, then the
    // attributes, then the invoker whose lock they use.
    mutable System::CMutexThreadInvoker invoker;
    Runtime::CDynamicObjectsDictionary attributes;
    std::unique_ptr<CNamedObjectsFactoryAggregate> extraFactories;
    bool hasWritable = false;
    // Set (under the lock) once a proxy of a writable attribute was handed out: from then on
    // its values may change, so a copy copies instead of sharing. Writable attributes answer
    // ICapture, read-only ones do not.
    std::atomic<bool> claimed{false};
};

CMTSharedMetadata::SContent::SContent(const SContent& source)
{
    if (source.extraFactories)
        extraFactories = std::make_unique<CNamedObjectsFactoryAggregate>(*source.extraFactories);
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(source.attributes.CreateNamesIterator());
    std::unique_ptr<Containers::IConstIterator<Runtime::IDynamicObject>> objects(
        source.attributes.CreateConstIterator());
    std::vector<std::pair<const char*, Runtime::IDynamicObject*>> entries;
    for (names->Begin(), objects->Begin(); !names->IsAtEnd() && !objects->IsAtEnd(); names->Next(), objects->Next())
        entries.emplace_back(names->GetValue(), const_cast<Runtime::IDynamicObject*>(objects->Get()));
    // The dictionary walks its entries newest first: adding them in reverse keeps the
    // source's order, so a copy lists (and writes) its attributes as its source does.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        CopyAttribute(entry->first, *entry->second);
}

template <class Kind>
typename Kind::Object* CMTSharedMetadata::SContent::AddAttribute(const char* name,
                                                                 const typename Kind::IConstInfo& info, bool writable)
{
    auto* object = new typename Kind::Object(&invoker.GetLock());
    object->GetInfo().CopyFrom(&info);
    object->SetValue(TCaptureObjectKind<typename Kind::IConstInfo>::GetDefault(info));
    // A refused name destroys the exposure and the new object with it: never hand it out.
    if (!attributes.Add(name, Expose<Kind>(object, writable), 1))
        return nullptr;
    hasWritable = hasWritable || writable;
    return object;
}

// Adds an attribute of the kind `source` answers, with the same access, descriptor and value.
// False when `source` is not of this kind.
template <class Kind>
bool CMTSharedMetadata::SContent::CopyAs(const char* name, Runtime::IDynamicObject& source)
{
    using C = typename Kind::C;
    using W = typename Kind::W;
    auto* writable = static_cast<W*>(source.GetInterface(Runtime::TInterfaceId<W>::Get()));
    C* real = writable ? writable : static_cast<C*>(source.GetInterface(Runtime::TInterfaceId<C>::Get()));
    if (!real)
        return false;
    if (typename Kind::Object* copy = AddAttribute<Kind>(name, real->GetInfo(), writable != nullptr))
        copy->SetValue(real->GetValue());
    return true;
}

void CMTSharedMetadata::SContent::CopyAttribute(const char* name, Runtime::IDynamicObject& source)
{
    CopyAs<SParamKind>(name, source) || CopyAs<SStringKind>(name, source) || CopyAs<SCurveKind>(name, source) ||
        CopyAs<SSurfaceKind>(name, source) || CopyAs<SCustomPropertyKind>(name, source);
}

CMTSharedMetadata::CMTSharedMetadata() : content(std::make_shared<SContent>()), serving(content.get()) {}

CMTSharedMetadata::CMTSharedMetadata(const CMTSharedMetadata& source) : serving(nullptr)
{
    for (;;)
    {
        SContent* current = source.serving.load(std::memory_order_acquire);
        Core::ILock& lock = current->invoker.GetLock();
        lock.Lock();
        if (source.serving.load(std::memory_order_acquire) != current)
        {
            // The source claimed a private copy meanwhile: copy from that one.
            lock.Unlock();
            continue;
        }
        // A claimed content is only ever `own` or the content of its one holder; an
        // unclaimed one is `source.content`.
        if (!current->claimed.load(std::memory_order_relaxed) || !current->hasWritable)
            content = current == source.content.get() ? source.content : source.own;
        else
            content = std::make_shared<SContent>(*current);
        lock.Unlock();
        break;
    }
    serving.store(content.get(), std::memory_order_release);
}

CMTSharedMetadata::~CMTSharedMetadata() = default;

CMTSharedMetadata::SContent& CMTSharedMetadata::Editable()
{
    std::shared_ptr<SContent>& current = own ? own : content;
    if (current.use_count() > 1)
    {
        Core::ILock& lock = current->invoker.GetLock();
        lock.Lock();
        auto copy = std::make_shared<SContent>(*current);
        lock.Unlock();
        current = std::move(copy);
    }
    serving.store(current.get(), std::memory_order_release);
    return *current;
}

CMTSharedMetadata::SContent* CMTSharedMetadata::Claim(SContent* current) const
{
    if (current->claimed.load(std::memory_order_acquire))
        return current;
    Core::ILock& lock = current->invoker.GetLock();
    lock.Lock();
    SContent* now = serving.load(std::memory_order_acquire);
    if (now != current || current->claimed.load(std::memory_order_relaxed))
    {
        lock.Unlock();
        return now;
    }
    // Copies share `content` only under its lock, so the count cannot rise meanwhile.
    if (content.use_count() == 1)
    {
        current->claimed.store(true, std::memory_order_release);
        lock.Unlock();
        return current;
    }
    own = std::make_shared<SContent>(*current);
    own->claimed.store(true, std::memory_order_relaxed);
    serving.store(own.get(), std::memory_order_release);
    lock.Unlock();
    return own.get();
}

CMTCaptureParam* CMTSharedMetadata::AddParamAttribute(const char* name, const IConstParamInfo& info)
{
    return Editable().AddAttribute<SParamKind>(name, info, true);
}

CMTCaptureParam* CMTSharedMetadata::AddReadOnlyParamAttribute(const char* name, const IConstParamInfo& info)
{
    return Editable().AddAttribute<SParamKind>(name, info, false);
}

CMTCaptureString* CMTSharedMetadata::AddStringAttribute(const char* name, const IConstStringInfo& info)
{
    return Editable().AddAttribute<SStringKind>(name, info, true);
}

CMTCaptureString* CMTSharedMetadata::AddReadOnlyStringAttribute(const char* name, const IConstStringInfo& info)
{
    return Editable().AddAttribute<SStringKind>(name, info, false);
}

CMTCaptureParam* CMTSharedMetadata::AddLockedAttribute()
{
    return AddReadOnlyParamAttribute("locked",
                                     MakeFlagInfo("Locked", "Off;On", 1, "Item is Locked when loading presets"));
}

CMTCaptureParam* CMTSharedMetadata::AddLockedAttributeWithDefault(CMTSharedMetadata& metadata, bool locked)
{
    return metadata.AddParamAttribute(
        "locked", MakeFlagInfo("Locked", "Off;On", locked ? 1 : 0, "If true, item is Locked when loading presets"));
}

CMTCaptureParam* CMTSharedMetadata::AddPersistentAttribute(bool persistent)
{
    return AddReadOnlyParamAttribute(
        "persistent", MakeFlagInfo("Persistent", "No;Yes", persistent ? 1 : 0, "Object not saved if false"));
}

CMTCaptureParam* CMTSharedMetadata::AddReadOnlyAttribute()
{
    return AddReadOnlyParamAttribute("read_only",
                                     MakeFlagInfo("Read Only", "No;Yes", 1, "Object not editable if true"));
}

CMTCaptureParam* CMTSharedMetadata::AddIsReferenceAttribute()
{
    return AddReadOnlyParamAttribute("is_reference", MakeFlagInfo("Is Reference Type", "No;Yes", 1,
                                                                  "Object can be cloned without much memory usage"));
}

CMTCaptureParam* CMTSharedMetadata::AddMaxSlopeAttribute(double slope)
{
    return AddReadOnlyParamAttribute("max_slope", CParamInfo(2, 0, slope, slope, "Max Parameter Slope", "", ""));
}

CMTCaptureString* CMTSharedMetadata::AddPersistenceContextAttribute(const char* context)
{
    return AddReadOnlyStringAttribute("persistence_context", CStringInfo("Persistence Context", "", context));
}

CMTCaptureString* CMTSharedMetadata::AddLockContextAttribute(const char* context)
{
    return AddStringAttribute("lock_context", CStringInfo("Lock Context", "", context));
}

void CMTSharedMetadata::AddPrivateAttributes()
{
    AddPersistentAttribute(false);
    AddReadOnlyAttribute();
    AddIsReferenceAttribute();
    AddReadOnlyParamAttribute("self_plugin", MakeFlagInfo("[Private]", nullptr, 1, ""));
}

void CMTSharedMetadata::AddFactory(const Runtime::IClonableNamedObjectsFactory& factory)
{
    SContent& target = Editable();
    if (!target.extraFactories)
        target.extraFactories = std::make_unique<CNamedObjectsFactoryAggregate>();
    target.extraFactories->Add(factory.Clone());
}

void* CMTSharedMetadata::CreateObject(const char* name, const char* interfaceId,
                                      System::IThreadInvoker* clientInvoker) const
{
    SContent* current = serving.load(std::memory_order_acquire);
    if (current->extraFactories)
    {
        if (void* object = current->extraFactories->CreateObject(name, interfaceId, clientInvoker))
            return object;
    }
    // Only a writable attribute's value can ever change: asking for any other (or for a name
    // that is not there) needs no private copy.
    if (current->hasWritable && name)
    {
        const Runtime::IDynamicObject* found = current->attributes.Find(name);
        if (found && found->GetInterface(Runtime::TInterfaceId<Core::ICapture>::Get()))
            current = Claim(current);
    }
    return CNamedObjectsMTProxyFactory(&current->attributes, &current->invoker)
        .CreateObject(name, interfaceId, clientInvoker);
}

bool CMTSharedMetadata::DestroyObject(void* object, const char* interfaceId) const
{
    SContent* current = serving.load(std::memory_order_acquire);
    if (current->extraFactories && current->extraFactories->DestroyObject(object, interfaceId))
        return true;
    return CNamedObjectsMTProxyFactory(&current->attributes, &current->invoker).DestroyObject(object, interfaceId);
}

Containers::IConstValueIterator<const char*>* CMTSharedMetadata::CreateNamesIterator() const
{
    SContent* current = serving.load(std::memory_order_acquire);
    Containers::IConstValueIterator<const char*>* names = current->attributes.CreateNamesIterator();
    Containers::IConstValueIterator<const char*>* chained =
        current->extraFactories ? current->extraFactories->CreateNamesIterator() : nullptr;
    if (names && chained)
        return new Containers::TConstValueIteratorMux<const char*>(names, chained);
    return names ? names : chained;
}

Runtime::IClonableNamedObjectsFactory* CMTSharedMetadata::Clone() const { return new CMTSharedMetadata(*this); }

} // namespace Velmo::DataModel::Objects
