#pragma once

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Ownership.h"

namespace Velmo::Core
{

class IValueChangedEventProvider
{
public:
    virtual IEventProvider& GetValueChangedEvent() = 0;
    virtual ~IValueChangedEventProvider() = default;
};

template <class T>
class TIConstValue : public virtual IValueChangedEventProvider
{
public:
    virtual T GetValue() const = 0;
};

template <class T>
class TIValue : public virtual TIConstValue<T>
{
public:
    virtual void SetValue(T value) = 0;
};

// What a value factory hands out, owned by the caller: a text is an array-new
// copy (null for null); an object given by reference comes back as a clone.
template <class T>
using TValueFactoryResult =
    std::conditional_t<std::is_reference_v<T>, std::remove_cvref_t<T>*, T>;

template <class T>
class TIConstValueFactory : public virtual IValueChangedEventProvider
{
public:
    virtual TValueFactoryResult<T> GetValue() const = 0;
};

template <class T>
class TIValueFactory : public virtual TIConstValueFactory<T>
{
public:
    virtual void SetValue(T value) = 0;
};

// Equality functors, called as (held, candidate): they decide whether storing
// the candidate is a change.

namespace Detail
{
// A NaN candidate never counts as a change, so a NaN cannot replace a held
// number; a held NaN is replaced by any number, so it never sticks.
template <class F>
bool FloatEquals(F held, F candidate)
{
    if (std::isnan(candidate))
        return true;
    if (std::isnan(held))
        return false;
    return !(held < candidate) && !(held > candidate);
}
} // namespace Detail

template <class T>
struct DefaultEqualFunctor
{
    bool operator()(const T& held, const T& candidate) const
    {
        if constexpr (std::is_floating_point_v<T>)
            return Detail::FloatEquals(held, candidate);
        else
            return held == candidate;
    }
};

struct ParamFloatEquals
{
    bool operator()(double held, double candidate) const { return Detail::FloatEquals(held, candidate); }
};

// Both null, or both non-null with the same bytes.
struct StringEquals
{
    bool operator()(const char* held, const char* candidate) const
    {
        if (!held || !candidate)
            return held == candidate;
        return std::strcmp(held, candidate) == 0;
    }
};

// Texts compare by content, never by address.
template <>
struct DefaultEqualFunctor<const char*> : StringEquals
{
};

// Identity of the held object, not content; with nothing held, never equal.
struct MathFunctionEquals
{
    template <class X>
    bool operator()(const X* held, const X& candidate) const
    {
        return held && held == &candidate;
    }
};

struct MathBinaryFunctionEquals : MathFunctionEquals
{
};

// The held value's own IsEqual; with nothing held, never equal.
struct DynamicPropertyValueEquals
{
    template <class X>
    bool operator()(const X* held, const X& candidate) const
    {
        return held && held->IsEqual(candidate);
    }
};

namespace Detail
{
enum class ValueKind
{
    Plain,
    Text,
    ClonedReference
};

template <class T>
constexpr ValueKind ValueKindOf()
{
    if constexpr (std::is_same_v<T, const char*>)
        return ValueKind::Text;
    else if constexpr (std::is_reference_v<T>)
    {
        static_assert(requires(const std::remove_cvref_t<T>& x) { x.Clone(); },
                      "values held by reference must be cloneable");
        return ValueKind::ClonedReference;
    }
    else
        return ValueKind::Plain;
}

// A plain value that one thread may store while others read it: a relaxed atomic when the
// type allows it lock-free (numbers, flags, enumerations), the type itself otherwise. It
// reads and assigns like the type, and copies by value.
template <class T, bool Atomic = std::is_trivially_copyable_v<T> && std::atomic<T>::is_always_lock_free>
class TPlainHolder
{
public:
    TPlainHolder() = default;
    TPlainHolder(T value) : m_value(value) {}
    TPlainHolder(const TPlainHolder& other) : m_value(other.Load()) {}
    TPlainHolder& operator=(const TPlainHolder& other)
    {
        Store(other.Load());
        return *this;
    }
    TPlainHolder& operator=(T value)
    {
        Store(value);
        return *this;
    }
    operator T() const { return Load(); }
    T Load() const { return m_value.load(std::memory_order_relaxed); }
    void Store(T value) { m_value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> m_value{};
};

template <class T>
class TPlainHolder<T, false>
{
public:
    TPlainHolder() = default;
    TPlainHolder(T value) : m_value(value) {}
    TPlainHolder& operator=(T value)
    {
        m_value = value;
        return *this;
    }
    operator T() const { return m_value; }
    T Load() const { return m_value; }
    void Store(T value) { m_value = value; }

private:
    T m_value{};
};

inline const char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}
} // namespace Detail

// Storage, comparison and notification shared by TValue and TValueFactory;
// specialised by how the value is held. The value itself is not locked: with a
// thread-safe provider only the notification is serialised. Plain values are
// stored atomically, so a reader on another thread sees the old or the new value.
template <class T, class EventProvider, class Equal, class Interface,
          Detail::ValueKind Kind = Detail::ValueKindOf<T>()>
class TValueBase;

// Numbers, flags and enumerations: held as they are.
template <class T, class EventProvider, class Equal, class Interface>
class TValueBase<T, EventProvider, Equal, Interface, Detail::ValueKind::Plain>
    : public virtual Interface
{
public:
    TValueBase() = default;
    explicit TValueBase(T value) : m_value(value), m_hasValue(true) {}

    IEventProvider& GetValueChangedEvent() override { return m_event; }

    virtual bool IsEqual(T value) const { return Equal{}(m_value.Load(), value); }

    // The first value always notifies; later ones only when they differ.
    void SetValue(T value) override
    {
        if (m_hasValue && IsEqual(value))
            return;
        m_value = value;
        m_hasValue = true;
        m_event.Notify();
    }

protected:
    Detail::TPlainHolder<T> m_value{};
    Detail::TPlainHolder<bool> m_hasValue{false};
    EventProvider m_event;
};

// Texts: a private array-new copy (null stays null).
template <class T, class EventProvider, class Equal, class Interface>
class TValueBase<T, EventProvider, Equal, Interface, Detail::ValueKind::Text>
    : public virtual Interface
{
public:
    TValueBase() = default;
    explicit TValueBase(const char* text) : m_value(Detail::CopyText(text)), m_hasValue(text != nullptr) {}
    TValueBase(const TValueBase&) = delete;
    TValueBase& operator=(const TValueBase&) = delete;
    ~TValueBase() override { delete[] m_value; }

    IEventProvider& GetValueChangedEvent() override { return m_event; }

    virtual bool IsEqual(const char* text) const { return Equal{}(m_value, text); }

    // Replaces the held copy without notifying.
    virtual void StoreText(const char* text)
    {
        const char* copy = Detail::CopyText(text);
        delete[] m_value;
        m_value = copy;
        m_hasValue = copy != nullptr;
    }

    void SetValue(const char* text) override
    {
        if (IsEqual(text))
            return;
        StoreText(text);
        m_event.Notify();
    }

protected:
    const char* m_value = nullptr;
    bool m_hasValue = false;
    EventProvider m_event;
};

// Objects given by constant reference (functions, custom-property values):
// the value holds a clone, or an object handed over with Adopt.
template <class T, class EventProvider, class Equal, class Interface>
class TValueBase<T, EventProvider, Equal, Interface, Detail::ValueKind::ClonedReference>
    : public virtual Interface
{
public:
    using ObjectType = std::remove_cvref_t<T>;

    TValueBase() = default;
    explicit TValueBase(const ObjectType& object) : m_holder(object.Clone(), 1) {}

    IEventProvider& GetValueChangedEvent() override { return m_event; }

    virtual bool IsEqual(const ObjectType& object) const { return Equal{}(m_holder.object, object); }

    void SetValue(const ObjectType& object) override
    {
        if (IsEqual(object))
            return;
        m_holder.Set(object.Clone(), 1);
        m_event.Notify();
    }

    // Holds `object` itself with the given ownership flag (the previous object
    // is destroyed when it was owned and is not `object`). Notifies unless
    // `object` is the held one or compares equal to it.
    void Adopt(const ObjectType* object, int ownership)
    {
        bool changed;
        if (object == m_holder.object)
            changed = false;
        else
            changed = !(object && IsEqual(*object));
        m_holder.Set(object, ownership);
        if (changed)
            m_event.Notify();
    }

protected:
    TOwnership<const ObjectType> m_holder;
    EventProvider m_event;
};

// An observable value: notifies its value-changed event only on a real change.
// For values held by reference, set one (construction, SetValue or Adopt)
// before the first GetValue().
template <class T, class EventProvider = CEventProvider, class Equal = DefaultEqualFunctor<T>>
class TValue : public TValueBase<T, EventProvider, Equal, TIValue<T>>
{
    using Base = TValueBase<T, EventProvider, Equal, TIValue<T>>;

public:
    using Base::Base;

    T GetValue() const override
    {
        if constexpr (Detail::ValueKindOf<T>() == Detail::ValueKind::ClonedReference)
        {
            assert(this->m_holder.object);
            return *this->m_holder.object;
        }
        else
            return static_cast<T>(this->m_value);
    }
};

// A TValue whose GetValue() hands out a copy that the caller owns: texts as an
// array-new copy (free with delete[]), objects as a clone.
template <class T, class EventProvider = CEventProvider, class Equal = DefaultEqualFunctor<T>>
class TValueFactory : public TValueBase<T, EventProvider, Equal, TIValueFactory<T>>
{
    using Base = TValueBase<T, EventProvider, Equal, TIValueFactory<T>>;

public:
    using Base::Base;

    TValueFactoryResult<T> GetValue() const override
    {
        constexpr Detail::ValueKind kind = Detail::ValueKindOf<T>();
        if constexpr (kind == Detail::ValueKind::ClonedReference)
            return this->m_holder.object ? this->m_holder.object->Clone() : nullptr;
        else if constexpr (kind == Detail::ValueKind::Text)
            return Detail::CopyText(this->m_value);
        else
            return this->m_value.Load();
    }
};

} // namespace Velmo::Core
