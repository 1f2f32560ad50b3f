#pragma once

// Exposes a getter and setter pair of an ordinary object as a writable param or string. A write
// converts the value and calls the setter; the wrapper's own change event (when it made one)
// is then notified, even without a change or an owner; an owner's event is left to the owner.
// Writes of params can be limited (SetWriteLimits): properties that size a paint (positions
// counts, sample rates) are kept within stated maxima whatever a link or script writes.
// Captures begin and end on the given capture object, else the wrapper's own.

#include "Velmo/GUIWidgets/ConstCaptureValueWrapper.h"

#include <algorithm>

namespace Velmo::DataModel
{

// The most positions a writable positions-count property accepts (grids, curves, viewers):
// every position is drawn, so a hostile value must not make a paint unbounded.
constexpr int kMaxExposedPositionsCount = 65536;

template <class Owner, class InfoI, class InfoC, class GetT, class SetT, class Converter>
class TCaptureValueWrapper : public TConstCaptureValueWrapper<Owner, InfoI, InfoC, GetT, Converter>,
                             public virtual TICaptureObject<Detail::WrapperModelType<InfoI>, InfoI>
{
    using Base = TConstCaptureValueWrapper<Owner, InfoI, InfoC, GetT, Converter>;

public:
    using ModelT = typename Base::ModelT;
    using Setter = void (Owner::*)(SetT);

    TCaptureValueWrapper(Owner* owner, typename Base::Getter getter, Setter setter,
                         Core::IEventProvider* changedEvent = nullptr, Core::ICapture* capture = nullptr)
        : Base(owner, getter, changedEvent, capture), setter(setter),
          writeCapture(capture ? capture : this->ownCapture.get())
    {
    }

    // Params only: written values are clamped to [min, max] before they reach the owner.
    void SetWriteLimits(double min, double max)
    {
        limited = true;
        lowest = min;
        highest = max;
    }

    void SetValue(ModelT value) override
    {
        if constexpr (std::is_same_v<ModelT, double>)
            if (limited && !(value != value))
                value = std::max(lowest, std::min(value, highest));
        SetT converted{};
        if (this->owner && setter && Converter::FromModel(value, converted))
            (this->owner->*setter)(converted);
        if (this->ownEvent)
            this->ownEvent->Notify();
    }
    void SetValueFromText(const char* text) override
    {
        if constexpr (std::is_same_v<ModelT, double>)
        {
            double parsed = 0.0;
            if (text && Objects::CCaptureParam::ValueFromText(this->info, text, parsed))
                SetValue(parsed);
        }
        else
            SetValue(text ? text : "");
    }
    void BeginCapture() override { writeCapture->BeginCapture(); }
    void EndCapture() override { writeCapture->EndCapture(); }

private:
    Setter setter;
    Core::ICapture* writeCapture;
    bool limited = false;
    double lowest = 0.0, highest = 0.0;
};

} // namespace Velmo::DataModel
