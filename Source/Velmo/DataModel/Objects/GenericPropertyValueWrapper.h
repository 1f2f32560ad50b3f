#pragma once

#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

template <class T>
struct TGenericPropertyValueClassId;

template <>
struct TGenericPropertyValueClassId<Math::IFunction>
{
    static constexpr char ClassId[] = "{60E838D9-DCCA-411A-ACB4-8467D45379C0}";
};

template <>
struct TGenericPropertyValueClassId<Math::IBinaryFunction>
{
    static constexpr char ClassId[] = "{07CCE9DC-E06A-43B9-B552-9D297CC5ED98}";
};

// A custom-property value holding a function object (a curve for
// Math::IFunction, a surface for Math::IBinaryFunction). Copies share one
// function through a thread-safe reference count; a wrapper never changes the
// function it holds (Set and DeSerialize replace it), so copies are not
// affected by later reads into one of them. The function itself is not
// guarded. Registered in the object factory registry under its class id.
template <class T>
class GenericPropertyValueWrapper : public virtual IDynamicPropertyValue
{
public:
    static constexpr const char* ClassId = TGenericPropertyValueClassId<T>::ClassId;

    // Holds a clone of `function`, or nothing.
    explicit GenericPropertyValueWrapper(const T* function = nullptr);
    // Shares the other's function.
    GenericPropertyValueWrapper(const GenericPropertyValueWrapper& other);
    GenericPropertyValueWrapper& operator=(const GenericPropertyValueWrapper&) = delete;
    ~GenericPropertyValueWrapper() override;

    // Takes `function` over (null empties the wrapper); copies made before
    // keep the previous function.
    void Set(T* function);
    // Null when empty.
    const T* GetFunction() const { return holder ? holder->holder.Get() : nullptr; }

    // The wrapper for its class id, the held function for T's interface id,
    // null otherwise.
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;
    const char* GetTypeId() const override { return ClassId; }

    IDynamicPropertyValue* Clone() const override { return new GenericPropertyValueWrapper(*this); }
    // True exactly when `other` is a wrapper of this class sharing the same
    // function.
    bool IsEqual(const IDynamicPropertyValue& other) const override;

    // The function as the typed child "object" (a null object when empty).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads the child "object". A partial stream updates a copy of the present
    // function from an untyped child, and keeps the function when the stream
    // has no child at all.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    using Holder = Core::MTRefCountItem<T&, Core::OwnedPtr<T>>;

    Holder* holder = nullptr;
};

extern template class GenericPropertyValueWrapper<Math::IFunction>;
extern template class GenericPropertyValueWrapper<Math::IBinaryFunction>;

} // namespace Velmo::DataModel::Objects
