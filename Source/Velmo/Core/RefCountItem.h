#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Velmo::Core
{

// A shared, reference-counted value. The item is created with count 1 by the
// code that creates the value; the last Release() destroys the item and with
// it the held value.
template <class T>
class IRefCountItem
{
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual unsigned GetRefCount() const = 0;
    virtual T GetValue() const = 0;

    // Convenience accessors; all of them return GetValue().
    T Get() const { return GetValue(); }
    T operator*() const { return GetValue(); }
    auto operator->() const
        requires std::is_reference_v<T>
    {
        return &GetValue();
    }

    virtual ~IRefCountItem() = default;
};

// Holds a pointer to X and destroys X with itself. Not copyable.
template <class X>
class OwnedPtr
{
public:
    explicit OwnedPtr(X* object = nullptr) : m_object(object) {}
    OwnedPtr(const OwnedPtr&) = delete;
    OwnedPtr& operator=(const OwnedPtr&) = delete;
    ~OwnedPtr() { delete m_object; }

    X* Get() const { return m_object; }

private:
    X* m_object;
};

namespace Detail
{
// What a holder gives as the item's value: the C string of a text holder
// (CCharString), else the held object by reference or by pointer.
template <class T, class Holder>
T RefCountHolderValue(const Holder& holder)
{
    if constexpr (requires { holder.GetCString(); })
        return holder.GetCString();
    else if constexpr (std::is_reference_v<T>)
        return *holder.Get();
    else
        return holder.Get();
}
} // namespace Detail

// Single-thread item: plain increments and decrements of the count.
template <class T, class Holder>
class RefCountItem : public IRefCountItem<T>
{
public:
    template <class... A>
    explicit RefCountItem(A&&... holderArgs) : holder(std::forward<A>(holderArgs)...)
    {
    }
    RefCountItem(const RefCountItem&) = delete;
    RefCountItem& operator=(const RefCountItem&) = delete;

    void AddRef() override { ++refCount; }
    void Release() override
    {
        if (refCount-- == 1)
            delete this;
    }
    unsigned GetRefCount() const override { return refCount; }
    T GetValue() const override { return Detail::RefCountHolderValue<T>(holder); }

    Holder holder;
    std::uint32_t refCount = 1;
};

// Item shared between threads: the count changes atomically (full barrier);
// the thread whose Release() takes it from 1 to 0 destroys the item.
template <class T, class Holder>
class MTRefCountItem : public IRefCountItem<T>
{
public:
    template <class... A>
    explicit MTRefCountItem(A&&... holderArgs) : holder(std::forward<A>(holderArgs)...)
    {
    }
    MTRefCountItem(const MTRefCountItem&) = delete;
    MTRefCountItem& operator=(const MTRefCountItem&) = delete;

    void AddRef() override { refCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release() override
    {
        if (refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
            delete this;
    }
    unsigned GetRefCount() const override { return refCount.load(std::memory_order_seq_cst); }
    T GetValue() const override { return Detail::RefCountHolderValue<T>(holder); }

    Holder holder;
    std::atomic<std::uint32_t> refCount{1};
};

// A counted reference to an item. Taking an item (construction, copy or
// assignment) adds a reference; the code that created the item keeps its own
// initial reference and releases it when done.
template <class T>
class RefCountItemPtr
{
public:
    RefCountItemPtr() = default;
    RefCountItemPtr(IRefCountItem<T>* item) : m_item(item)
    {
        if (m_item)
            m_item->AddRef();
    }
    RefCountItemPtr(const RefCountItemPtr& other) : RefCountItemPtr(other.m_item) {}
    ~RefCountItemPtr() { Assign(nullptr); }

    RefCountItemPtr& operator=(const RefCountItemPtr& other)
    {
        Assign(other.m_item);
        return *this;
    }
    RefCountItemPtr& operator=(IRefCountItem<T>* item)
    {
        Assign(item);
        return *this;
    }

    IRefCountItem<T>* Get() const { return m_item; }
    IRefCountItem<T>* operator->() const { return m_item; }
    bool IsValid() const { return m_item != nullptr; }

private:
    // The new item is referenced before the old one is released, so assigning
    // an item to a pointer that already holds it never frees it.
    void Assign(IRefCountItem<T>* item)
    {
        if (item)
            item->AddRef();
        if (m_item)
            m_item->Release();
        m_item = item;
    }

    IRefCountItem<T>* m_item = nullptr;
};

} // namespace Velmo::Core
