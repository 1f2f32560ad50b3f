#pragma once

#include <cmath>
#include <type_traits>

#include "Velmo/DataModel/Objects/ConstCaptureObjectMTProxy.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel
{

namespace Detail
{
// Whether a capture object of the kind takes a text given to SetValueFromText
// (the objects themselves say nothing). Curves, surfaces and custom
// properties ignore text.
template <class IConstInfo>
struct TTextInput
{
    static bool Accepts(const IConstInfo& info, const char* text) { return false; }
};

// A param takes what its descriptor's converter can read, unless that is NaN,
// which no param store accepts.
template <>
struct TTextInput<Objects::IConstParamInfo>
{
    static bool Accepts(const Objects::IConstParamInfo& info, const char* text)
    {
        double x = 0;
        return Objects::CCaptureParam::ValueFromText(info, text, x) && !std::isnan(x);
    }
};

// A string takes any text as its value.
template <>
struct TTextInput<Objects::IConstStringInfo>
{
    static bool Accepts(const Objects::IConstStringInfo& info, const char* text) { return true; }
};
} // namespace Detail

// Writable multi-thread proxy of a capture object: the read-only proxy plus
// writes, captures and text input, each carried to the object's thread and
// waited for; the proxy's own notifications for them run on the calling
// thread afterwards. Destroying the proxy while a capture it began is still
// running ends that capture on the object. Thread rules as for the read-only
// proxy. Not copyable.
template <class W, class C, class CInfo>
class TCaptureObjectMTProxy : public TConstCaptureObjectMTProxy<C, CInfo>, public virtual TICaptureObjectProxy<C, W>
{
    using Base = TConstCaptureObjectMTProxy<C, CInfo>;

public:
    using typename Base::IConstInfo;
    using typename Base::ValueType;

    TCaptureObjectMTProxy(W* object, System::IThreadInvoker* proxyInvoker, System::IThreadInvoker* objectInvoker);
    ~TCaptureObjectMTProxy() override;

    // Writes `x` into the object and waits. The proxy's value-changed event
    // runs afterwards when the proxy's copy changed; the copy then holds what
    // the object kept (a param may have limited the value to its range).
    void SetValue(ValueType x) override;
    void BeginCapture() override;
    void EndCapture() override;
    void SetValueFromText(const char* text) override { TrySetValueFromText(text); }
    // SetValueFromText that tells whether the object took the text: false
    // when the object's thread did not run it or the object could not read
    // the text (then nothing changed and nothing is announced).
    bool TrySetValueFromText(const char* text);

private:
    using Self = TCaptureObjectMTProxy<W, C, CInfo>;
    // Identity-compared kinds (curves, surfaces): reading the object's value
    // back would only replace the copy by another clone of the same function.
    static constexpr bool readBack = !std::is_base_of_v<Core::MathFunctionEquals, typename Base::Kind::Equal>;
    using WriteArgument = std::conditional_t<std::is_reference_v<ValueType>, std::remove_reference_t<ValueType>*,
                                             ValueType>;

    bool RunOnObjectThread(void (Self::*method)());

    // On the object's thread.
    void PushValue();
    void SetFromText();
    void BeginObjectCapture();
    void EndObjectCapture();
    void EndOwnCapture();
    void OnCacheChanged() { cacheChanged.store(true); }

    Core::TCommand<Self> pushValueCommand;
    Core::TCommand<Self> setFromTextCommand;
    Core::TCommand<Self> cacheListener;
    W* const writableObject;
    WriteArgument pendingWrite{};
    std::atomic<bool> cacheChanged{false};
    std::atomic<bool> textAccepted{false};
};

template <class W, class C, class CInfo>
TCaptureObjectMTProxy<W, C, CInfo>::TCaptureObjectMTProxy(W* object, System::IThreadInvoker* proxyInvoker,
                                                          System::IThreadInvoker* objectInvoker)
    : Base(object, proxyInvoker, objectInvoker),
      pushValueCommand(this, &Self::PushValue),
      setFromTextCommand(this, &Self::SetFromText),
      cacheListener(this, &Self::OnCacheChanged),
      writableObject(object)
{
    this->value.GetValueChangedEvent().AddListener(cacheListener);
}

template <class W, class C, class CInfo>
TCaptureObjectMTProxy<W, C, CInfo>::~TCaptureObjectMTProxy()
{
    this->lifetime.Withdraw();
    if (this->ownCapture.load())
        RunOnObjectThread(&Self::EndOwnCapture);
    this->value.GetValueChangedEvent().RemoveListener(cacheListener);
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::SetValue(ValueType x)
{
    this->RefreshValue();
    bool changed;
    if constexpr (readBack)
    {
        if constexpr (std::is_reference_v<ValueType>)
            pendingWrite = &x;
        else
            pendingWrite = x;
        cacheChanged.store(false);
        this->objectInvoker->InvokeAndWait(&pushValueCommand, 0);
        changed = cacheChanged.load();
    }
    else
    {
        changed = !this->value.IsEqual(x);
        if (changed)
            this->value.SetValue(x);
        pendingWrite = &this->value.GetValue();
        this->objectInvoker->InvokeAndWait(&pushValueCommand, 0);
    }
    if (changed)
        this->valueChangedEvent.Notify();
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::BeginCapture()
{
    const bool wasCaptured = this->captured.exchange(true);
    RunOnObjectThread(&Self::BeginObjectCapture);
    if (!wasCaptured)
        this->captureBeginEvent.Notify();
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::EndCapture()
{
    const bool wasCaptured = this->captured.exchange(false);
    RunOnObjectThread(&Self::EndObjectCapture);
    if (wasCaptured)
        this->captureEndEvent.Notify();
}

template <class W, class C, class CInfo>
bool TCaptureObjectMTProxy<W, C, CInfo>::TrySetValueFromText(const char* text)
{
    this->valueText.reset(CoreUtilities::DuplicateString(text));
    textAccepted.store(false);
    const bool ran = this->objectInvoker->InvokeAndWait(&setFromTextCommand, 0);
    return ran && textAccepted.load();
}

template <class W, class C, class CInfo>
bool TCaptureObjectMTProxy<W, C, CInfo>::RunOnObjectThread(void (Self::*method)())
{
    return this->objectInvoker->InvokeAndWait(new Core::TCommand<Self>(this, method), 1);
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::PushValue()
{
    this->writing.store(true);
    if constexpr (std::is_reference_v<ValueType>)
        writableObject->SetValue(*pendingWrite);
    else
        writableObject->SetValue(pendingWrite);
    this->writing.store(false);
    // The object may have kept something else (a param limits to its range):
    // the copy follows the object, never the request.
    if constexpr (readBack)
        this->value.SetValue(this->object->GetValue());
    this->valueStale.store(false);
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::SetFromText()
{
    // The cached text now holds the input, not the object's text.
    this->textStale.store(true);
    const char* text = this->valueText.get();
    const bool accepted = Detail::TTextInput<IConstInfo>::Accepts(static_cast<const C*>(this->object)->GetInfo(), text);
    writableObject->SetValueFromText(text);
    textAccepted.store(accepted);
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::BeginObjectCapture()
{
    const bool wasCapturing = this->object->IsCapturing();
    writableObject->BeginCapture();
    if (!wasCapturing && this->object->IsCapturing())
        this->ownCapture.store(true);
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::EndObjectCapture()
{
    writableObject->EndCapture();
}

template <class W, class C, class CInfo>
void TCaptureObjectMTProxy<W, C, CInfo>::EndOwnCapture()
{
    if (this->ownCapture.load())
        writableObject->EndCapture();
}

extern template class TCaptureObjectMTProxy<TICaptureObject<double, Objects::IConstParamInfo>,
                                            TIConstCaptureObject<double, Objects::IConstParamInfo>,
                                            Objects::CParamInfo>;
extern template class TCaptureObjectMTProxy<TICaptureObject<const char*, Objects::IConstStringInfo>,
                                            TIConstCaptureObject<const char*, Objects::IConstStringInfo>,
                                            Objects::CStringInfo>;
extern template class TCaptureObjectMTProxy<TICaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>,
                                            TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>,
                                            Objects::CCurveInfo>;
extern template class TCaptureObjectMTProxy<
    TICaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>,
    TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>, Objects::CSurfaceInfo>;
extern template class TCaptureObjectMTProxy<
    TICaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>,
    TIConstCaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>,
    Objects::CCustomPropertyInfo>;

} // namespace Velmo::DataModel
