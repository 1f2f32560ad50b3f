#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel::Objects
{

// Conversions between a getter's or setter's type and a param's double: bools read as 0
// and 1 and are written as "not 0"; integers are written truncated toward zero, clamped
// to their range, and a NaN is not written at all.
template <class G>
struct DefaultGetValueConverter
{
    static double ToDouble(G value) { return static_cast<double>(value); }

    // False when `value` cannot be given to a setter of this type.
    static bool FromDouble(double value, G& out)
    {
        if constexpr (std::is_same_v<G, bool>)
            out = value != 0.0;
        else if constexpr (std::is_integral_v<G>)
        {
            if (std::isnan(value))
                return false;
            const double t = std::trunc(value);
            if (t <= static_cast<double>(std::numeric_limits<G>::min()))
                out = std::numeric_limits<G>::min();
            else if (t >= static_cast<double>(std::numeric_limits<G>::max()))
                out = std::numeric_limits<G>::max();
            else
                out = static_cast<G>(t);
        }
        else
            out = static_cast<G>(value);
        return true;
    }
};

// A read-only param over a getter of an owner object, with a descriptor of its own.
// The change event and capture are the owner's when given, else the wrapper's own
// (never notified for a read-only wrapper). Without an owner the value is the
// descriptor's default. Not thread-safe beyond what the owner's getter is. Not copyable.
template <class Source, class Info, class InfoImpl, class G>
class TConstCaptureValueWrapper : public virtual TIConstCaptureObject<double, Info>
{
public:
    // The getter may be a member of a base of Source.
    template <class GetterOwner>
    TConstCaptureValueWrapper(Source* owner, G (GetterOwner::*getter)() const,
                              Core::IEventProvider* changedEvent = nullptr, Core::ICapture* capture = nullptr)
        : owner(owner),
          getter([getter](const Source& source) { return (source.*getter)(); }),
          ownEvent(changedEvent == nullptr ? new Core::CEventProvider : nullptr),
          ownCapture(capture == nullptr ? new Core::CCapture : nullptr),
          changedEvent(changedEvent != nullptr ? changedEvent : ownEvent.get()),
          capture(capture != nullptr ? capture : ownCapture.get())
    {
    }
    TConstCaptureValueWrapper(const TConstCaptureValueWrapper&) = delete;
    TConstCaptureValueWrapper& operator=(const TConstCaptureValueWrapper&) = delete;

    double GetValue() const override
    {
        return owner != nullptr ? DefaultGetValueConverter<G>::ToDouble(getter(*owner)) : info.GetDefault();
    }
    Core::IEventProvider& GetValueChangedEvent() override { return *changedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return capture->GetCaptureBeginEvent(); }
    Core::IEventProvider& GetCaptureEndEvent() override { return capture->GetCaptureEndEvent(); }
    bool IsCapturing() const override { return capture->IsCapturing(); }
    const Info& GetInfo() const override { return info; }
    InfoImpl& GetInfo() override { return info; }
    char* GetValueAsText() const override { return CCaptureParam::ValueAsText(info, GetValue()); }

protected:
    Source* const owner;
    const std::function<G(const Source&)> getter;
    std::unique_ptr<Core::CEventProvider> ownEvent;
    std::unique_ptr<Core::CCapture> ownCapture;
    Core::IEventProvider* const changedEvent;
    Core::ICapture* const capture;
    InfoImpl info;
};

// The same with a setter taking S. A write converts the value and calls the setter; the
// wrapper's own change event (when it made one) is then notified, an owner's event is
// left to the owner. Without an owner writes are dropped.
template <class Source, class Info, class InfoImpl, class S, class G>
class TCaptureValueWrapper : public TConstCaptureValueWrapper<Source, Info, InfoImpl, G>,
                             public virtual TICaptureObject<double, Info>
{
    using Base = TConstCaptureValueWrapper<Source, Info, InfoImpl, G>;

public:
    template <class GetterOwner, class SetterOwner, class R>
    TCaptureValueWrapper(Source* owner, G (GetterOwner::*getter)() const, R (SetterOwner::*setter)(S),
                         Core::IEventProvider* changedEvent = nullptr, Core::ICapture* capture = nullptr)
        : Base(owner, getter, changedEvent, capture),
          setter([setter](Source& source, S value) { (source.*setter)(value); })
    {
    }

    void SetValue(double newValue) override
    {
        S converted{};
        if (this->owner != nullptr && DefaultGetValueConverter<S>::FromDouble(newValue, converted))
            setter(*this->owner, converted);
        if (this->ownEvent)
            this->ownEvent->Notify();
    }
    void SetValueFromText(const char* text) override
    {
        double parsed = 0.0;
        if (CCaptureParam::ValueFromText(this->info, text, parsed))
            SetValue(parsed);
    }
    void BeginCapture() override { this->capture->BeginCapture(); }
    void EndCapture() override { this->capture->EndCapture(); }

private:
    std::function<void(Source&, S)> setter;
};

} // namespace Velmo::DataModel::Objects
