#pragma once

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Value.h"

namespace Velmo::DataModel
{

// The interfaces of every model value (param, string, curve, surface, custom
// property): the value with its value-changed event, the capture gesture and
// the descriptor. All bases are virtual, so one object carries one copy of
// each interface and can be used and destroyed through any of them.
// Read-only users (viewers, link sources) hold the const side; writers
// (controls, link targets, host parameters) the writable side.

template <class T>
class TIConstCaptureValue : public virtual Core::TIConstValue<T>, public virtual Core::IConstCapture
{
};

template <class T>
class TICaptureValue : public virtual Core::TIValue<T>,
                       public virtual TIConstCaptureValue<T>,
                       public virtual Core::ICapture
{
};

template <class T, class Info>
class TIConstCaptureObject : public virtual TIConstCaptureValue<T>
{
public:
    virtual const Info& GetInfo() const = 0;
    // Same descriptor; implementations may return their concrete descriptor
    // class so that the creator can configure it.
    virtual Info& GetInfo() = 0;
    // A new text allocated with new[] that the caller frees with delete[];
    // may be null (a string holding no text).
    virtual char* GetValueAsText() const = 0;
};

template <class T, class Info>
class TICaptureObject : public virtual TIConstCaptureObject<T, Info>, public virtual TICaptureValue<T>
{
public:
    // A text that cannot be read leaves the object as it was.
    virtual void SetValueFromText(const char* text) = 0;
};

// One capture gesture that sets `value`: BeginCapture, SetValue, EndCapture. Nothing for a
// null object.
template <class Object, class Value>
void SetInCapture(Object* object, const Value& value)
{
    if (object == nullptr)
        return;
    object->BeginCapture();
    object->SetValue(value);
    object->EndCapture();
}

} // namespace Velmo::DataModel
