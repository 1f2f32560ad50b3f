/*
 * Connects a parametrized formula function to the capture object through which the model sees it.
 * Bind calls are passed to the bindings member, which is constructed with this object as its owner
 * and answers through the private overrides: one group writes a parameter into the function, the
 * others announce the new value and open or close a capture. The constant form works on its base's
 * flag and events directly, while curves and surfaces go through their base's value event and
 * capture methods.
 */
#include "Velmo/AppEngine/ModelFactory/ParametrizedCaptureObject.h"

#include <type_traits>

#include "Velmo/Core/EventProvider.h"

namespace Velmo::AppEngine
{

// Base receives the plain function while the wrapper stays in `function`, so a later parameter
// write changes what Base already holds. A null wrapper gives Base null; the SetBoundValue
// overrides dereference `function`, so nothing may be bound in that case.
template <class F, class Base>
TParametrizedCaptureObject<F, Base>::TParametrizedCaptureObject(Math::TParametrizedFunction<F>* function)
    : Base(function != nullptr ? function->GetFunction() : nullptr, 0), function(function)
{
}

template <class F, class Base>
TParametrizedCaptureObject<F, Base>::~TParametrizedCaptureObject()
{
    // Has to happen in this body: ending a capture calls back into EndBoundCapture, which needs
    // this class's overrides and the base's events still alive.
    Disconnect();
}

template <class F, class Base>
void TParametrizedCaptureObject<F, Base>::BindConstant(const char* identifier, DataModel::IConstCaptureParam& source)
{
    bindings.BindConstant(identifier, source);
}

template <class F, class Base>
void TParametrizedCaptureObject<F, Base>::BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source)
{
    bindings.BindFunction(identifier, source);
}

template <class F, class Base>
void TParametrizedCaptureObject<F, Base>::BindBinaryFunction(const char* identifier,
                                                         DataModel::IConstCaptureSurface& source)
{
    bindings.BindBinaryFunction(identifier, source);
}

// Only the parameter is written here; telling listeners is the separate step AnnounceBoundValue.
// The result is the function's own answer for the identifier.
template <class F, class Base>
bool TParametrizedCaptureObject<F, Base>::SetBoundValue(const char* identifier, double value)
{
    return function->SetParameterValue(identifier, value);
}

template <class F, class Base>
bool TParametrizedCaptureObject<F, Base>::SetBoundValue(const char* identifier, const Math::IFunction& value)
{
    return function->SetFunctionParameter(identifier, value);
}

template <class F, class Base>
bool TParametrizedCaptureObject<F, Base>::SetBoundValue(const char* identifier, const Math::IBinaryFunction& value)
{
    return function->SetBinaryFunctionParameter(identifier, value);
}

// The cast in the curve and surface branch is to a reference, so a value event that does not
// implement INotify throws std::bad_cast instead of being skipped.
template <class F, class Base>
void TParametrizedCaptureObject<F, Base>::AnnounceBoundValue()
{
    // The held function is the same object with a new content: its change is announced here
    // (the param adapter evaluates the constant on every read and never notifies by itself).
    if constexpr (std::is_same_v<F, Math::IConstant>)
        this->valueChangedEvent.Notify();
    else
        dynamic_cast<Core::INotify&>(this->value.GetValueChangedEvent()).Notify();
}

template <class F, class Base>
void TParametrizedCaptureObject<F, Base>::BeginBoundCapture()
{
    if constexpr (std::is_same_v<F, Math::IConstant>)
    {
        // The read-only adapter has no capture gesture of its own.
        this->captured = true;
        // The flag is set before the event, so a listener that looks at it during the notification
        // finds it already true. EndBoundCapture keeps the same order with false.
        this->captureBeginEvent.Notify();
    }
    else
        this->BeginCapture();
}

template <class F, class Base>
void TParametrizedCaptureObject<F, Base>::EndBoundCapture()
{
    if constexpr (std::is_same_v<F, Math::IConstant>)
    {
        this->captured = false;
        this->captureEndEvent.Notify();
    }
    else
        this->EndCapture();
}

template <class F, class Base>
void TParametrizedCaptureObject<F, Base>::Disconnect()
{
    bindings.Disconnect();
}

// The member bodies exist only in this source file and the header declares these instantiations
// extern. Another pairing of F and Base needs a line in both places, or it fails to link.
template class TParametrizedCaptureObject<Math::IConstant, DataModel::Objects::CConstantToCaptureParamAdapter>;
template class TParametrizedCaptureObject<Math::IFunction, DataModel::Objects::CCaptureCurve>;
template class TParametrizedCaptureObject<Math::IBinaryFunction, DataModel::Objects::CCaptureSurface>;

} // namespace Velmo::AppEngine
