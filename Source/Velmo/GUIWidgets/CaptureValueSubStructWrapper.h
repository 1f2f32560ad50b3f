#pragma once

// Exposes one field of a small value that an owner gets and sets as a whole (a colour
// component, the width of a size) as a writable param: a write reads the value, changes the
// field of the copy and sets the copy back. See TCaptureValueWrapper for events and captures.

#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/Color.h"

#include <algorithm>
#include <cstdint>
#include "Velmo/GUIWidgets/ConstCaptureValueSubStructWrapper.h"

namespace Velmo::DataModel
{

template <class Owner, class InfoI, class InfoC, class SubStruct, class GetT, class SetT>
class TCaptureValueSubStructWrapper : public TConstCaptureValueSubStructWrapper<Owner, InfoI, InfoC, SubStruct, GetT>,
                                      public virtual TICaptureObject<double, InfoI>
{
    using Base = TConstCaptureValueSubStructWrapper<Owner, InfoI, InfoC, SubStruct, GetT>;

public:
    using StructSetter = void (Owner::*)(const SubStruct&);
    using FieldSetter = void (*)(SubStruct&, SetT);

    TCaptureValueSubStructWrapper(Owner* owner, typename Base::StructGetter structGetter, StructSetter structSetter,
                                  typename Base::FieldGetter fieldGetter, FieldSetter fieldSetter,
                                  Core::IEventProvider* changedEvent = nullptr, Core::ICapture* capture = nullptr)
        : Base(owner, structGetter, fieldGetter, changedEvent, capture), structSetter(structSetter),
          fieldSetter(fieldSetter), writeCapture(capture ? capture : this->ownCapture.get())
    {
    }

    void SetValue(double value) override
    {
        SetT converted{};
        if (value == value && this->owner && this->structGetter && structSetter && fieldSetter &&
            DefaultGetValueConverter<double, double, SetT>::FromModel(value, converted))
        {
            SubStruct copy = (this->owner->*this->structGetter)();
            fieldSetter(copy, converted);
            (this->owner->*structSetter)(copy);
        }
        if (this->ownEvent)
            this->ownEvent->Notify();
    }
    void SetValueFromText(const char* text) override
    {
        double parsed = 0.0;
        if (text && Objects::CCaptureParam::ValueFromText(this->info, text, parsed))
            SetValue(parsed);
    }
    void BeginCapture() override { writeCapture->BeginCapture(); }
    void EndCapture() override { writeCapture->EndCapture(); }

private:
    StructSetter structSetter;
    FieldSetter fieldSetter;
    Core::ICapture* writeCapture;
};

// Field accessors of the sub-structures: colour components as 0..1.
namespace SubStructFields
{
constexpr float kInverse255 = 0.003921569f;
inline float Red(const Core::CColor& c) { return float(c.red) * kInverse255; }
inline float Green(const Core::CColor& c) { return float(c.green) * kInverse255; }
inline float Blue(const Core::CColor& c) { return float(c.blue) * kInverse255; }
inline uint8_t Component(float v)
{
    const double scaled = std::min(std::max(double(v) * 255.0, 0.0), 255.0);
    return static_cast<uint8_t>(int(scaled + 0.5));
}
inline void SetRed(Core::CColor& c, float v) { c.red = Component(v); }
inline void SetGreen(Core::CColor& c, float v) { c.green = Component(v); }
inline void SetBlue(Core::CColor& c, float v) { c.blue = Component(v); }
} // namespace SubStructFields

} // namespace Velmo::DataModel
