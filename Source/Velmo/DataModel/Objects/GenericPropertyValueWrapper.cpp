/*
 * Implements a property value around a function kept in a reference-counted holder that clones of
 * the wrapper share. Each non-empty wrapper owns one count, taken by a constructor or Set and
 * given back by the destructor or the next Set. Reading builds a separate function and hands it to
 * Set, so other wrappers on the old holder keep what they had.
 */
#include "Velmo/DataModel/Objects/GenericPropertyValueWrapper.h"

#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Runtime/TypeIds.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::DataModel::Objects
{

template <class T>
GenericPropertyValueWrapper<T>::GenericPropertyValueWrapper(const T* function)
{
    if (function)
        holder = new Holder(function->Clone());
}

template <class T>
GenericPropertyValueWrapper<T>::GenericPropertyValueWrapper(const GenericPropertyValueWrapper& other)
    : holder(other.holder)
{
    if (holder)
        holder->AddRef();
}

template <class T>
GenericPropertyValueWrapper<T>::~GenericPropertyValueWrapper()
{
    if (holder)
        holder->Release();
}

template <class T>
void GenericPropertyValueWrapper<T>::Set(T* function)
{
    Holder* previous = holder;
    holder = function ? new Holder(function) : nullptr;
    // The previous function lives on while a copy still holds a count on it.
    if (previous)
        previous->Release();
}

template <class T>
const void* GenericPropertyValueWrapper<T>::GetInterface(const char* interfaceId) const
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    if (Runtime::Detail::SameId(interfaceId, Runtime::TInterfaceId<T>::Get()))
        return GetFunction();
    return nullptr;
}

template <class T>
void* GenericPropertyValueWrapper<T>::GetInterface(const char* interfaceId)
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    // Unlike the const overload this gives write access, and a change made through it shows in
    // each wrapper sharing the holder.
    if (Runtime::Detail::SameId(interfaceId, Runtime::TInterfaceId<T>::Get()))
        return holder ? holder->holder.Get() : nullptr;
    return nullptr;
}

template <class T>
bool GenericPropertyValueWrapper<T>::IsEqual(const IDynamicPropertyValue& other) const
{
    const void* wrapper = other.GetInterface(ClassId);
    if (!wrapper)
        return false;
    // Compares holders, not contents: two empty wrappers are equal, while two built from the same
    // function are not, since each cloned it.
    return static_cast<const GenericPropertyValueWrapper*>(wrapper)->holder == holder;
}

template <class T>
bool GenericPropertyValueWrapper<T>::Serialize(Serialization::IWriteDataStream& stream) const
{
    // Written even when empty, because a partial stream without the child is read as no change.
    const Serialization::CTypeSerializer writer(GetFunction());
    return stream.WriteObject("object", writer);
}

template <class T>
bool GenericPropertyValueWrapper<T>::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    T* result = nullptr;
    if (partial)
    {
        Serialization::CTypeDeSerializerTester tester;
        // A partial stream without the child holds no change of the function.
        if (!stream.ReadObject("object", tester))
            return true;
        // An untyped child updates the present function, so the reader gets a clone and the shared
        // one stays as it is; otherwise result starts null.
        if (!tester.HasType() && holder)
            result = holder->holder.Get()->Clone();
    }
    // The reader owns what it takes out of `result`: a replaced clone is
    // destroyed there.
    Serialization::TRuntimeDeSerializer<T> reader(&result);
    const bool read = stream.ReadObject("object", reader);
    // A failed full read empties the wrapper; a failed partial one still installs what result
    // holds. Both return false.
    if (!read && !partial)
    {
        delete result;
        result = nullptr;
    }
    Set(result);
    return read;
}

// The member bodies are defined in this file, so a further T needs its own line here, besides a
// class id and a factory entry below.
template class GenericPropertyValueWrapper<Math::IFunction>;
template class GenericPropertyValueWrapper<Math::IBinaryFunction>;

} // namespace Velmo::DataModel::Objects

template struct Velmo::Runtime::TStaticFactory<
    Velmo::DataModel::Objects::GenericPropertyValueWrapper<Velmo::Math::IFunction>,
    Velmo::DataModel::Objects::IDynamicPropertyValue>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::DataModel::Objects::GenericPropertyValueWrapper<Velmo::Math::IBinaryFunction>,
    Velmo::DataModel::Objects::IDynamicPropertyValue>;
