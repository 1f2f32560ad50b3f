#pragma once

#include <atomic>
#include <type_traits>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/DataModel/CaptureObjectTimerProxyInterfaces.h"
#include "Velmo/DataModel/TimerProxyCore.h"

namespace Velmo::DataModel
{

namespace Detail
{
// The proxy's copy of the object's value: a copy handed out by the object
// (a text to free with delete[], or a clone), or nothing. A held null (an
// object without a value) still counts as filled.
template <class T>
class TTimerProxyCache
{
public:
    using Copy = Core::TValueFactoryResult<T>;

    TTimerProxyCache() = default;
    TTimerProxyCache(const TTimerProxyCache&) = delete;
    TTimerProxyCache& operator=(const TTimerProxyCache&) = delete;
    ~TTimerProxyCache() { Free(); }

    bool IsEmpty() const { return !filled; }
    Copy Get() const { return held; }
    // Takes ownership of `copy`.
    void Hold(Copy copy)
    {
        Free();
        held = copy;
        filled = true;
    }
    void Clear()
    {
        Free();
        held = nullptr;
        filled = false;
    }

private:
    void Free()
    {
        if constexpr (std::is_reference_v<T>)
            delete held;
        else
            delete[] held;
    }

    Copy held = nullptr;
    bool filled = false;
};
} // namespace Detail

// Read-only timer proxy of a capture object of kind (T, Info) whose value is a
// text or an object (string, curve, surface, custom property). Ticks, pause,
// refresh period and the republishing of captures are the timer proxy core's.
// Any number of value changes between two ticks gives one notification,
// without comparing values; the first GetValue after it fetches a fresh copy.
//
// Thread rules: as for the timer proxy core; readers of the value and the
// proxy's listeners belong on the timer's thread (GetValue fills the copy
// without the lock); the object's own notifications must be over by
// destruction (its thread-safe event providers see to that). Listeners must
// not destroy the proxy. Not copyable.
template <class T, class Info>
class TConstCaptureObjectTimerProxy : public CTimerProxyCore,
                                      public virtual TIConstCaptureObjectTimerProxy<TIConstCaptureObject<T, Info>>
{
public:
    using ValueType = T;
    using Object = TIConstCaptureObjectFactory<T, Info>;
    using Kind = TCaptureObjectKind<Info>;

    // Registers on the object and with the timer provider; takes the object's
    // capture state without notifying.
    TConstCaptureObjectTimerProxy(Object* object, System::ITimerProvider* timerProvider)
        : CTimerProxyCore(timerProvider), object(object)
    {
        Start(*object, *object);
    }
    ~TConstCaptureObjectTimerProxy() override { Stop(); }

    // The proxy's copy, fetched from the object when the last tick or write
    // emptied it; valid until the next tick that delivers a change, or the
    // next write. An object of a reference kind without a value reads as its
    // descriptor's default.
    ValueType GetValue() const override;
    // The object's own descriptor and text, current at once.
    const Info& GetInfo() const override { return static_cast<const Object*>(object)->GetInfo(); }
    Info& GetInfo() override { return object->GetInfo(); }
    char* GetValueAsText() const override { return object->GetValueAsText(); }

protected:
    void DeliverValue() override
    {
        if (!valueChangePending.exchange(false, std::memory_order_relaxed))
            return;
        value.Clear();
        valueChangedEvent.Notify();
    }

    mutable Detail::TTimerProxyCache<T> value;
    Object* const object;
};

template <class T, class Info>
auto TConstCaptureObjectTimerProxy<T, Info>::GetValue() const -> ValueType
{
    if (value.IsEmpty())
        value.Hold(object->GetValue());
    if constexpr (std::is_reference_v<T>)
    {
        const auto* held = value.Get();
        return held ? *held : Kind::GetDefault(GetInfo());
    }
    else
        return value.Get();
}

extern template class TConstCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
extern template class TConstCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
extern template class TConstCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
extern template class TConstCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&,
                                                    Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::DataModel
