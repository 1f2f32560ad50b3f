#pragma once

// The reference count of our own VST 3 objects: starts at 1 (the creator's reference); the
// object deletes itself at the last release. Thread-safe.

#include <atomic>

#include "Platform/VST3/VST3Interface.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Platform::VST3
{

class CRefCounted
{
public:
    CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;
    virtual ~CRefCounted() = default;

    Steinberg::uint32 AddRefImpl() { return ++count; }
    Steinberg::uint32 ReleaseImpl()
    {
        const Steinberg::uint32 left = --count;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> count{1};
};

// Answers `iid` with `object` when it names interface I (or FUnknown), adding a reference.
template <class I, class T>
bool AnswerInterface(const Steinberg::TUID iid, T* object, void** obj)
{
    if (!Steinberg::SameTUID(iid, I::iid.bytes))
        return false;
    *obj = static_cast<I*>(object);
    static_cast<I*>(object)->addRef();
    return true;
}

// A reference held by value: releases on destruction. Not copyable.
template <class I>
class TPtr
{
public:
    TPtr() = default;
    // Takes over a reference the caller already holds.
    explicit TPtr(I* adopted) : object(adopted) {}
    TPtr(const TPtr&) = delete;
    TPtr& operator=(const TPtr&) = delete;
    TPtr(TPtr&& other) noexcept : object(other.object) { other.object = nullptr; }
    TPtr& operator=(TPtr&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            object = other.object;
            other.object = nullptr;
        }
        return *this;
    }
    ~TPtr() { Reset(); }

    void Reset()
    {
        if (object)
            object->release();
        object = nullptr;
    }
    // A new reference to `shared`.
    void Share(I* shared)
    {
        if (shared)
            shared->addRef();
        Reset();
        object = shared;
    }
    // Drops the pointer without releasing it (a failed call may leave anything there).
    void Forget() { object = nullptr; }
    I* Get() const { return object; }
    I* operator->() const { return object; }
    I& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }
    // Where queryInterface or createInstance writes a new reference.
    void** Out()
    {
        Reset();
        return reinterpret_cast<void**>(&object);
    }

private:
    I* object = nullptr;
};

// The interface I of `unknown`, or none.
template <class I>
TPtr<I> QueryInterface(Steinberg::FUnknown* unknown)
{
    TPtr<I> result;
    if (unknown && unknown->queryInterface(I::iid.bytes, result.Out()) != Steinberg::kResultOk)
        result.Forget();
    return result;
}

} // namespace Velmo::Platform::VST3

VELMO_VST3_FOREIGN_CALLS_END
