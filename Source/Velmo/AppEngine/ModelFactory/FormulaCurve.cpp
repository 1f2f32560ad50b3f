/*
 * Makes a curve or surface out of a parametrized function whose named parameters follow other
 * model objects. A bind call creates a handler that listens to its source, writes the source's
 * value into the function at once and again when it changes, and announces the result through the
 * object's own change event. Curves and surfaces are first checked for a path back to this object.
 * Captures of the sources are counted together and passed on as one capture, which Disconnect ends
 * after dropping the handlers.
 */
#include "Velmo/AppEngine/ModelFactory/FormulaCurve.h"

#include <type_traits>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::AppEngine
{

// Binds one identifier to one source: follows its value and its captures.
template <class F, class Base>
template <class Source>
class TFormulaFunctionObject<F, Base>::THandler : public TFormulaFunctionObject<F, Base>::CHandler
{
public:
    THandler(TFormulaFunctionObject& owner, const char* identifier, Source& source)
        : owner(owner), identifier(identifier != nullptr ? identifier : ""), source(source),
          onBegin(this, &THandler::OnBegin), onEnd(this, &THandler::OnEnd), onChanged(this, &THandler::OnChanged)
    {
        this->boundObject = dynamic_cast<const void*>(&source);
        this->boundDependencies = dynamic_cast<const IFormulaDependencies*>(&source);
        source.GetCaptureBeginEvent().AddListener(onBegin);
        source.GetCaptureEndEvent().AddListener(onEnd);
        source.GetValueChangedEvent().AddListener(onChanged);
        // No begin event comes for a capture already running, so it is counted here; otherwise its
        // end could close another source's capture early.
        if (source.IsCapturing())
            OnBegin();
        OnChanged();
    }
    ~THandler() override
    {
        source.GetCaptureBeginEvent().RemoveListener(onBegin);
        source.GetCaptureEndEvent().RemoveListener(onEnd);
        source.GetValueChangedEvent().RemoveListener(onChanged);
    }
    THandler(const THandler&) = delete;
    THandler& operator=(const THandler&) = delete;

private:
    void OnBegin() { owner.SourceBeginCapture(); }
    void OnEnd() { owner.SourceEndCapture(); }
    void OnChanged()
    {
        bool known = false;
        // Only the branch that fits this source type is compiled, since each setter takes a
        // different kind of value.
        if constexpr (std::is_same_v<Source, DataModel::IConstCaptureParam>)
            known = owner.function->SetParameterValue(identifier.c_str(), source.GetValue());
        else if constexpr (std::is_same_v<Source, DataModel::IConstCaptureCurve>)
            known = owner.function->SetFunctionParameter(identifier.c_str(), source.GetValue());
        else
            known = owner.function->SetBinaryFunctionParameter(identifier.c_str(), source.GetValue());
        if (known)
            owner.Announce();
    }

    TFormulaFunctionObject& owner;
    std::string identifier;
    Source& source;
    Core::TCommand<THandler> onBegin;
    Core::TCommand<THandler> onEnd;
    Core::TCommand<THandler> onChanged;
};

// The base is built first and reads the parameter, not the member of the same name. Null gives the
// base a null value; binding needs a non-null function, because a new handler calls through it at
// once.
template <class F, class Base>
TFormulaFunctionObject<F, Base>::TFormulaFunctionObject(Math::TParametrizedFunction<F>* function)
    : Base(function != nullptr ? function->GetFunction() : nullptr, 0), function(function)
{
}

template <class F, class Base>
TFormulaFunctionObject<F, Base>::~TFormulaFunctionObject()
{
    // Runs while the base and the maps still exist: handlers refer to this object, and the last
    // step may end a capture on the base.
    Disconnect();
}

template <class F, class Base>
void TFormulaFunctionObject<F, Base>::BindConstant(const char* identifier, DataModel::IConstCaptureParam& source)
{
    const std::string name = identifier != nullptr ? identifier : "";
    constants.erase(name);
    constants[name] = std::make_unique<THandler<DataModel::IConstCaptureParam>>(*this, name.c_str(), source);
}

template <class F, class Base>
bool TFormulaFunctionObject<F, Base>::DependsOn(const void* object, int depth) const
{
    // Bounds the recursion: depths 0 to 64 search their bindings and depth 65 answers true, so a
    // chain too long to check counts as a dependency and MayBind refuses it.
    if (depth > 64)
        return true;
    for (const auto* handlers : {&functions, &binaryFunctions})
        for (const auto& [name, handler] : *handlers)
            if (handler->boundObject == object ||
                (handler->boundDependencies != nullptr && handler->boundDependencies->DependsOn(object, depth + 1)))
                return true;
    return false;
}

template <class F, class Base>
template <class Source>
bool TFormulaFunctionObject<F, Base>::MayBind(const char* identifier, Source& source) const
{
    const void* self = dynamic_cast<const void*>(this);
    const auto* dependencies = dynamic_cast<const IFormulaDependencies*>(&source);
    // Example: f already binds g. When g is asked to bind f, f.DependsOn(g, 0) finds g among f's
    // handlers, so the binding is refused.
    if (dynamic_cast<const void*>(&source) != self && (dependencies == nullptr || !dependencies->DependsOn(self, 0)))
        return true;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                 "a formula names '%s', which refers back to it: not bound",
                                 identifier != nullptr ? identifier : "");
    return false;
}

template <class F, class Base>
void TFormulaFunctionObject<F, Base>::BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source)
{
    if (!MayBind(identifier, source))
        return;
    const std::string name = identifier != nullptr ? identifier : "";
    // Erasing comes after the check, so a refused binding leaves the old one in place, and before
    // the new handler, so the old listeners are gone when it subscribes.
    functions.erase(name);
    functions[name] = std::make_unique<THandler<DataModel::IConstCaptureCurve>>(*this, name.c_str(), source);
}

template <class F, class Base>
void TFormulaFunctionObject<F, Base>::BindBinaryFunction(const char* identifier,
                                                         DataModel::IConstCaptureSurface& source)
{
    if (!MayBind(identifier, source))
        return;
    const std::string name = identifier != nullptr ? identifier : "";
    binaryFunctions.erase(name);
    binaryFunctions[name] = std::make_unique<THandler<DataModel::IConstCaptureSurface>>(*this, name.c_str(), source);
}

template <class F, class Base>
void TFormulaFunctionObject<F, Base>::Announce()
{
    // The held function is the same object with a new content: its change is announced here.
    dynamic_cast<Core::INotify&>(this->value.GetValueChangedEvent()).Notify();
}

template <class F, class Base>
void TFormulaFunctionObject<F, Base>::SourceBeginCapture()
{
    if (++captureCount == 1)
        this->BeginCapture();
}

template <class F, class Base>
void TFormulaFunctionObject<F, Base>::SourceEndCapture()
{
    // With two sources capturing, the first end lowers the count from 2 to 1 and changes nothing;
    // the second reaches 0 and ends the capture.
    if (captureCount > 0 && --captureCount == 0)
        this->EndCapture();
}

template <class F, class Base>
void TFormulaFunctionObject<F, Base>::Disconnect()
{
    constants.clear();
    functions.clear();
    binaryFunctions.clear();
    // A capture begun for a bound object ends with the binding.
    if (captureCount > 0)
    {
        // The handlers are gone by now, so no source event can alter the count; with zero stored,
        // a second Disconnect, as from the destructor, ends nothing twice.
        captureCount = 0;
        this->EndCapture();
    }
}

// The member templates are defined in this source file, so other files link against these two
// instantiations; a further pair of types needs its own line here.
template class TFormulaFunctionObject<Math::IFunction, DataModel::Objects::CCaptureCurve>;
template class TFormulaFunctionObject<Math::IBinaryFunction, DataModel::Objects::CCaptureSurface>;

} // namespace Velmo::AppEngine
