#pragma once

#include "Velmo/DataModel/Objects/ConstCaptureObjectTimerProxy.h"

namespace Velmo::DataModel
{

// Writable timer proxy: the read-only timer proxy plus writes and captures,
// which go straight to the object on the caller's thread and notify the
// proxy's listeners there at once. A write is announced also when it changed
// nothing, and the object's own change notification that it caused is not
// delivered again by the next tick. Destroying the proxy during a capture it
// began leaves the object captured. Thread rules as for the read-only proxy.
// Not copyable.
template <class T, class Info>
class TCaptureObjectTimerProxy
    : public TConstCaptureObjectTimerProxy<T, Info>,
      public virtual TICaptureObjectTimerProxy<TIConstCaptureObject<T, Info>, TICaptureObject<T, Info>>
{
    using Base = TConstCaptureObjectTimerProxy<T, Info>;

public:
    using typename Base::ValueType;
    using WritableObject = TICaptureObjectFactory<T, Info>;

    TCaptureObjectTimerProxy(WritableObject* writableObject, System::ITimerProvider* timerProvider)
        : Base(writableObject, timerProvider), writableObject(writableObject)
    {
    }
    // Stops the ticks before any part of the proxy goes.
    ~TCaptureObjectTimerProxy() override { this->Stop(); }

    void SetValue(ValueType x) override
    {
        writableObject->SetValue(x);
        AnnounceWrite();
    }

    // The object decides whether it can use the text; the write is announced
    // either way.
    void SetValueFromText(const char* text) override
    {
        writableObject->SetValueFromText(text);
        AnnounceWrite();
    }

    // The object's own capture notification keeps the next tick quiet.
    void BeginCapture() override
    {
        const bool wasCaptured = this->captured.exchange(true);
        writableObject->BeginCapture();
        if (!wasCaptured)
            this->captureBeginEvent.Notify();
    }

    void EndCapture() override
    {
        const bool wasCaptured = this->captured.exchange(false);
        writableObject->EndCapture();
        if (wasCaptured)
            this->captureEndEvent.Notify();
    }

private:
    void AnnounceWrite()
    {
        this->value.Hold(this->object->GetValue());
        this->valueChangePending.store(false);
        this->valueChangedEvent.Notify();
    }

    WritableObject* const writableObject;
};

extern template class TCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
extern template class TCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
extern template class TCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
extern template class TCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&,
                                               Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::DataModel
