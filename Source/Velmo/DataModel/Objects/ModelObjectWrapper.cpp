/*
 * Turns model objects into dynamic objects, which answer for several interfaces and carry an
 * ownership flag for each one filed. The static type of the argument picks the overload and with
 * it the interfaces: a read-only value type gives a view for reading and saving, a writable one
 * adds capture control, setting and restoring. The caller's ownership is filed on a single entry,
 * and further entries for the same object get 0, while the serializers and loaders made here are
 * filed as owned. A null object gives a null result.
 */
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"

#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyDeSerializer.h"
#include "Velmo/DataModel/Objects/CustomPropertyFileLoader.h"
#include "Velmo/DataModel/Objects/CustomPropertyFileSaver.h"
#include "Velmo/DataModel/Objects/ModelTypedValueSerializer.h"
#include "Velmo/DataModel/Objects/ModelValueSerializer.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/DataModel/Objects/ObjectsGroupContentValueSerializer.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel
{

namespace
{

using Runtime::CDynamicObject;

// Interfaces filed by a read-only wrapping, and the further ones of a writable one.
constexpr int ReadOnlyCount = 6;
// This is the whole count for a writable wrapping, not an addition to the 6. A writable custom
// property reaches it with five common faces and five of its own; the other capture kinds and
// groups file 5 + 4 = 9. Likewise the read-only custom property reaches 6 through its file saver,
// where the others file 5.
constexpr int WritableCount = 10;

// The faces common to every value kind, in this order: the read-only value interface (with
// the caller's ownership), its value-changed event, its capture state, its descriptor and
// the value serializer (owned).
template <class IConst>
void AddReadOnlyFaces(CDynamicObject& dynamic, IConst* object, int ownership,
                      Serialization::IValueSerialize* serializer)
{
    // The one entry that carries the caller's ownership. The entries below for the same object get
    // 0, since a second owner would release it twice.
    dynamic.AddInterface<IConst>(object, ownership);
    dynamic.AddInterface<Core::IValueChangedEventProvider>(static_cast<Core::IValueChangedEventProvider*>(object), 0);
    dynamic.AddInterface<Core::IConstCapture>(static_cast<Core::IConstCapture*>(object), 0);
    // The descriptor is reached by reference through the object and is not owned by this entry.
    dynamic.AddInterface<IConstObjectInfo>(static_cast<IConstObjectInfo*>(&object->GetInfo()), 0);
    dynamic.AddInterface<Serialization::IValueSerialize>(serializer, 1);
}

// The writable value interface, the capture control and the value reader (owned, filed
// again unowned as IValueDeSerialize). The main interface was filed by AddReadOnlyFaces.
template <class IWritable>
void AddWritableFaces(CDynamicObject& dynamic, IWritable* object, Serialization::IValueSerializable* deserializer)
{
    dynamic.AddInterface<IWritable>(object, 0);
    dynamic.AddInterface<Core::ICapture>(static_cast<Core::ICapture*>(object), 0);
    // The same reader is filed under two interfaces, and ownership goes with the first.
    dynamic.AddInterface<Serialization::IValueSerializable>(deserializer, 1);
    dynamic.AddInterface<Serialization::IValueDeSerialize>(deserializer, 0);
}

// `Serializer` is a parameter so that a kind can choose the plain or the typed value serializer
// while the wrapping stays the same. `extra` raises the count given to the dynamic object beyond
// what is filed here.
template <template <class> class Serializer, class IConst>
CDynamicObject* WrapReadOnly(IConst* object, int ownership, int extra)
{
    if (object == nullptr)
        return nullptr;
    auto* dynamic = new CDynamicObject(ReadOnlyCount + extra);
    AddReadOnlyFaces(*dynamic, object, ownership, new Serializer<IConst>(*object));
    return dynamic;
}

// IConst cannot be deduced from a writable pointer, so callers name it and let IWritable be
// deduced.
template <template <class> class Serializer, template <class> class DeSerializer, class IConst, class IWritable>
CDynamicObject* WrapWritable(IWritable* object, int ownership, int extra)
{
    if (object == nullptr)
        return nullptr;
    auto* dynamic = new CDynamicObject(WritableCount + extra);
    auto* deserializer = new DeSerializer<IWritable>(*object);
    // The explicit IConst converts the writable pointer to its read-only base. The caller's
    // ownership thus sits on the read-only interface, and AddWritableFaces files the writable one
    // with 0.
    AddReadOnlyFaces<IConst>(*dynamic, object, ownership, new Serializer<IConst>(*object));
    AddWritableFaces(*dynamic, object, deserializer);
    return dynamic;
}

} // namespace

// Params and strings use the plain value serializer; curves, surfaces and custom properties below
// use the typed one.
CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IConstCaptureParam* object, int ownership, int extra) const
{
    return WrapReadOnly<ModelValueSerializer>(object, ownership, extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(ICaptureParam* object, int ownership, int extra) const
{
    return WrapWritable<ModelValueSerializer, ModelValueDeSerializer, IConstCaptureParam>(object, ownership, extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IConstCaptureString* object, int ownership, int extra) const
{
    return WrapReadOnly<ModelValueSerializer>(object, ownership, extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(ICaptureString* object, int ownership, int extra) const
{
    return WrapWritable<ModelValueSerializer, ModelValueDeSerializer, IConstCaptureString>(object, ownership, extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IConstCaptureCurve* object, int ownership, int extra) const
{
    return WrapReadOnly<ModelTypedValueSerializer>(object, ownership, extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(ICaptureCurve* object, int ownership, int extra) const
{
    return WrapWritable<ModelTypedValueSerializer, ModelTypedValueDeSerializer, IConstCaptureCurve>(object, ownership,
                                                                                                    extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IConstCaptureSurface* object, int ownership, int extra) const
{
    return WrapReadOnly<ModelTypedValueSerializer>(object, ownership, extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(ICaptureSurface* object, int ownership, int extra) const
{
    return WrapWritable<ModelTypedValueSerializer, ModelTypedValueDeSerializer, IConstCaptureSurface>(
        object, ownership, extra);
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IConstCaptureCustomProperty* object, int ownership,
                                                         int extra) const
{
    CDynamicObject* dynamic = WrapReadOnly<ModelTypedValueSerializer>(object, ownership, extra);
    // A null `object` comes back as a null `dynamic`, so this test also guards the dereference of
    // `object`. The saver is the sixth interface that ReadOnlyCount allows for.
    if (dynamic != nullptr)
        dynamic->AddInterface<IFileSaver>(new CCustomPropertyFileSaver(*object), 1);
    return dynamic;
}

// Built by hand instead of through WrapWritable, because the loader and the reader take a callback
// and the invoker besides the object. It files a file loader where the read-only wrapping files a
// file saver.
CDynamicObject* CModelObjectWrapper::CreateDynamicObject(ICaptureCustomProperty* object, int ownership,
                                                         int extra) const
{
    if (object == nullptr)
        return nullptr;
    auto* loader = new CCustomPropertyFileLoader(*object, CreatePropertyCallback(), invoker);
    // Loader and reader are each given the result of a separate CreatePropertyCallback call.
    auto* deserializer = new CCustomPropertyDeSerializer(*object, CreatePropertyCallback(), invoker);
    auto* dynamic = new CDynamicObject(WritableCount + extra);
    AddReadOnlyFaces<IConstCaptureCustomProperty>(*dynamic, object, ownership,
                                                  new ModelTypedValueSerializer<IConstCaptureCustomProperty>(*object));
    dynamic->AddInterface<ICaptureCustomProperty>(object, 0);
    dynamic->AddInterface<Core::ICapture>(static_cast<Core::ICapture*>(object), 0);
    dynamic->AddInterface<IFileLoader>(loader, 1);
    dynamic->AddInterface<Serialization::IValueSerializable>(deserializer, 1);
    // A second entry for the reader just filed as owned, hence 0.
    dynamic->AddInterface<Serialization::IValueDeSerialize>(deserializer, 0);
    return dynamic;
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IConstCollection* collection, int ownership, int extra) const
{
    if (collection == nullptr)
        return nullptr;
    // A collection gets no event, capture, descriptor or serializer entries, so the count starts
    // from 1 instead of ReadOnlyCount.
    auto* dynamic = new CDynamicObject(1 + extra);
    dynamic->AddInterface<IConstCollection>(collection, ownership);
    return dynamic;
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(ICollection* collection, int ownership, int extra) const
{
    if (collection == nullptr)
        return nullptr;
    auto* dynamic = new CDynamicObject(2 + extra);
    dynamic->AddInterface<IConstCollection>(collection, 0);
    // Ownership sits on the writable interface here, whereas the value kinds put it on the
    // read-only one. Moving it is possible, but exactly one of the two entries may hold it.
    dynamic->AddInterface<ICollection>(collection, ownership);
    return dynamic;
}

namespace
{

// Files the same five faces as AddReadOnlyFaces, but takes the group's descriptor through the
// const getter, which the shared helper does not do.
void AddGroupReadOnlyFaces(CDynamicObject& dynamic, IConstObjectsGroup* group, int ownership,
                           Serialization::IValueSerialize* serializer)
{
    dynamic.AddInterface<IConstObjectsGroup>(group, ownership);
    dynamic.AddInterface<Core::IValueChangedEventProvider>(static_cast<Core::IValueChangedEventProvider*>(group), 0);
    dynamic.AddInterface<Core::IConstCapture>(static_cast<Core::IConstCapture*>(group), 0);
    // The cast to const selects the const GetInfo. The const_cast below only fits the pointer to
    // the entry's type; the descriptor is still filed as a read-only interface.
    const IConstObjectInfo& info = static_cast<const IConstObjectsGroup*>(group)->GetInfo();
    dynamic.AddInterface<IConstObjectInfo>(const_cast<IConstObjectInfo*>(&info), 0);
    dynamic.AddInterface<Serialization::IValueSerialize>(serializer, 1);
}

} // namespace

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IConstObjectsGroup* group, int ownership, int extra) const
{
    if (group == nullptr)
        return nullptr;
    auto* dynamic = new CDynamicObject(ReadOnlyCount + extra);
    // The content serializer also takes the wrapper's policy, which the serializers of the capture
    // kinds are not given.
    AddGroupReadOnlyFaces(*dynamic, group, ownership, new CObjectsGroupContentValueSerializer(*group, policy));
    return dynamic;
}

CDynamicObject* CModelObjectWrapper::CreateDynamicObject(IObjectsGroup* group, int ownership, int extra) const
{
    if (group == nullptr)
        return nullptr;
    auto* dynamic = new CDynamicObject(WritableCount + extra);
    // Reader and writer are built with the same policy, so saving and restoring the content
    // consult the same rules.
    auto* deserializer = new CObjectsGroupContentValueDeSerializer(*group, policy);
    AddGroupReadOnlyFaces(*dynamic, group, ownership, new CObjectsGroupContentValueSerializer(*group, policy));
    // Relies on the call above having filed the group with the caller's ownership; the writable
    // interface is added with 0.
    AddWritableFaces(*dynamic, group, deserializer);
    return dynamic;
}

// An action is exposed through its read-only interface alone, in one entry that carries the
// caller's ownership.
CDynamicObject* CModelObjectWrapper::CreateDynamicObject(Objects::IConstAction* action, int ownership, int extra) const
{
    if (action == nullptr)
        return nullptr;
    auto* dynamic = new CDynamicObject(1 + extra);
    dynamic->AddInterface<Objects::IConstAction>(action, ownership);
    return dynamic;
}

// Without a factory the callback is null, and the file loader and the reader are constructed with
// that null.
Objects::ICustomPropertyInit* CModelObjectWrapper::CreatePropertyCallback() const
{
    return propertyCallbackFactory != nullptr ? propertyCallbackFactory->Create() : nullptr;
}

} // namespace Velmo::DataModel
