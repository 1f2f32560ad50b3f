#pragma once

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Value.h"

namespace Velmo::DataModel
{

// Copy-out twins of the capture interfaces, for model objects that several
// threads share: GetValue() hands out a private copy that the caller owns (a
// text to free with delete[], or a clone to delete), so no reader ever holds a
// reference into the object that a store on another thread could destroy.
// All bases are virtual, as for the capture interfaces.

template <class T>
class TIConstCaptureValueFactory : public virtual Core::TIConstValueFactory<T>, public virtual Core::IConstCapture
{
};

template <class T>
class TICaptureValueFactory : public virtual Core::TIValueFactory<T>,
                              public virtual TIConstCaptureValueFactory<T>,
                              public virtual Core::ICapture
{
};

template <class T, class Info>
class TIConstCaptureObjectFactory : public virtual TIConstCaptureValueFactory<T>
{
public:
    virtual const Info& GetInfo() const = 0;
    // Same descriptor; implementations return their own descriptor class so
    // that the creator can configure it.
    virtual Info& GetInfo() = 0;
    // A new text allocated with new[] that the caller frees with delete[]; may
    // be null (a string holding no text).
    virtual char* GetValueAsText() const = 0;
};

template <class T, class Info>
class TICaptureObjectFactory : public virtual TIConstCaptureObjectFactory<T, Info>,
                               public virtual TICaptureValueFactory<T>
{
public:
    // Strings take the text as their value; the other kinds ignore it.
    virtual void SetValueFromText(const char* text) = 0;
};

} // namespace Velmo::DataModel
