#pragma once

#include <atomic>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/Core/Value.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/DataModel/DestroyNotifier.h"

namespace Velmo::DataModel
{

namespace Detail
{
// Holds an optional lock for a scope.
class CCaptureLockScope
{
public:
    explicit CCaptureLockScope(Core::ILock* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->Lock();
    }
    ~CCaptureLockScope()
    {
        if (m_lock)
            m_lock->Unlock();
    }
    CCaptureLockScope(const CCaptureLockScope&) = delete;
    CCaptureLockScope& operator=(const CCaptureLockScope&) = delete;

private:
    Core::ILock* m_lock;
};

// The observable value of a capture object, which may also announce a change
// it made by other means (a text stored without notifying).
template <class T, class EventProvider, class Equal>
class TCaptureValueHolder : public Core::TValue<T, EventProvider, Equal>
{
public:
    using Core::TValue<T, EventProvider, Equal>::TValue;
    void NotifyChanged() { this->m_event.Notify(); }
};
} // namespace Detail

// What every capture object shares: the embedded descriptor, the value with
// its value-changed event, the set event, the capture gesture and the
// optional lock. EventProvider is Core::CEventProvider for the plain objects
// and System::CMTEventProvider for the thread-safe ones.
//
// Order of a store (SetValue): lock, DoSetValue (compare, store, value-changed
// listeners), set listeners, unlock. The lock, when given, is not owned, must
// be recursive and must outlive the object; it is held by SetValue,
// SetRawValue, BeginCapture and EndCapture over everything they do, listeners
// included. Reads (GetValue, IsCapturing, GetInfo, GetValueAsText, the event
// getters) never lock. Listeners must leave the events before the object is
// destroyed; destruction notifies only the destroy event, first thing in
// this class's destructor (derived parts are already gone by then).
//
// The text operations default to the form of the function and property kinds:
// the descriptor's name as text, text input ignored. Not copyable.
template <class IConstInfo, class CInfo, class EventProvider>
class TCaptureObject
    : public virtual TICaptureObject<typename TCaptureObjectKind<IConstInfo>::ValueType, IConstInfo>,
      public virtual IDestroyNotifier
{
public:
    using Kind = TCaptureObjectKind<IConstInfo>;
    using ValueType = typename Kind::ValueType;

    // Starts with the empty descriptor of the kind and holds its default.
    explicit TCaptureObject(Core::ILock* lock = nullptr)
        : info(Kind::MakeEmptyInfo()), captured(false), lock(lock)
    {
        value.SetValue(Kind::GetDefault(info));
    }
    TCaptureObject(const TCaptureObject&) = delete;
    TCaptureObject& operator=(const TCaptureObject&) = delete;
    ~TCaptureObject() override
    {
        destroyEvent.Notify();
        lock = nullptr;
    }

    // For the reference kinds the result stays valid until the next store.
    ValueType GetValue() const override { return DoGetValue(); }
    Core::IEventProvider& GetValueChangedEvent() override { return value.GetValueChangedEvent(); }

    void SetValue(ValueType x) override
    {
        Detail::CCaptureLockScope scope(lock);
        DoSetValue(x);
        setEvent.Notify();
    }

    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captured.load(std::memory_order_relaxed); }

    // Captures are neither nested nor counted; the flag changes before the
    // event runs. A capture does not restrict writing.
    void BeginCapture() override
    {
        Detail::CCaptureLockScope scope(lock);
        if (captured.load(std::memory_order_relaxed))
            return;
        captured.store(true, std::memory_order_relaxed);
        captureBeginEvent.Notify();
    }

    void EndCapture() override
    {
        Detail::CCaptureLockScope scope(lock);
        if (!captured.load(std::memory_order_relaxed))
            return;
        captured.store(false, std::memory_order_relaxed);
        captureEndEvent.Notify();
    }

    const IConstInfo& GetInfo() const override { return info; }
    // The descriptor itself, for the creator to configure. A change of range
    // applies from the next SetValue on.
    CInfo& GetInfo() override { return info; }

    char* GetValueAsText() const override { return CoreUtilities::DuplicateString(info.GetName()); }
    void SetValueFromText(const char* text) override {}

    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    // Notified at the end of every SetValue, whether or not the value changed.
    Core::IEventProvider& GetSetEvent() { return setEvent; }

    // Stores under the lock with the value's own change test and value-changed
    // event: no clamping, no set event.
    virtual void SetRawValue(ValueType x)
    {
        Detail::CCaptureLockScope scope(lock);
        value.SetValue(x);
    }

protected:
    virtual ValueType DoGetValue() const { return value.GetValue(); }
    // The store step of SetValue, run with the lock held.
    virtual void DoSetValue(ValueType x) { value.SetValue(x); }

    CInfo info;
    Detail::TCaptureValueHolder<ValueType, EventProvider, typename Kind::Equal> value;
    EventProvider setEvent;
    EventProvider captureBeginEvent;
    EventProvider captureEndEvent;
    EventProvider destroyEvent;
    // Atomic only so that readers on other threads see a whole flag; changes
    // are serialised by the lock.
    std::atomic<bool> captured;
    Core::ILock* lock;
};

} // namespace Velmo::DataModel
