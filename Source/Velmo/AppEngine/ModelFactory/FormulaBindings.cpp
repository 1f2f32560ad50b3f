/*
 * Keeps a formula's bound identifiers up to date by listening to the objects behind them. Binding
 * first checks that the source does not lead back to the owner, then creates a handler that
 * subscribes, takes over a capture already running and pushes the current value. Later value
 * changes go through the handler to the owner, while capture events meet in one shared count, so
 * overlapping captures reach the owner as one. Sources are held by reference and must outlive
 * their handlers.
 */
#include "Velmo/AppEngine/ModelFactory/FormulaBindings.h"

#include <set>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::AppEngine
{

class CFormulaBindings::CHandler
{
public:
    virtual ~CHandler() = default;
    // The bound object's most-derived address, and what it binds when it is a formula.
    const void* boundObject = nullptr;
    const CFormulaBindings* boundFormula = nullptr;
};

namespace
{

template <class Source>
const CFormulaBindings* FormulaBindingsOf(Source& source)
{
    const auto* formula = dynamic_cast<const IFormulaDependencies*>(&source);
    return formula != nullptr ? &formula->GetFormulaBindings() : nullptr;
}

} // namespace

// Binds one identifier to one source: follows its value and its captures.
template <class Source>
class CFormulaBindings::THandler : public CFormulaBindings::CHandler
{
public:
    THandler(CFormulaBindings& bindings, const char* identifier, Source& source)
        : bindings(bindings), identifier(identifier), source(source), onBegin(this, &THandler::OnBegin),
          onEnd(this, &THandler::OnEnd), onChanged(this, &THandler::OnChanged)
    {
        // The cast to void gives the start of the whole object, so the same object compares equal
        // whichever of its interfaces it was bound through.
        boundObject = dynamic_cast<const void*>(&source);
        boundFormula = FormulaBindingsOf(source);
        source.GetCaptureBeginEvent().AddListener(onBegin);
        source.GetCaptureEndEvent().AddListener(onEnd);
        source.GetValueChangedEvent().AddListener(onChanged);
        // A capture begun before the subscription raises no event here, so it is counted by hand;
        // its later end then finds a matching count.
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
    void OnBegin() { bindings.SourceBeginCapture(); }
    void OnEnd() { bindings.SourceEndCapture(); }
    void OnChanged()
    {
        // The type of GetValue picks the SetBoundValue overload; an unknown identifier stays bound
        // but announces nothing.
        if (bindings.owner.SetBoundValue(identifier.c_str(), source.GetValue()))
            bindings.owner.AnnounceBoundValue();
    }

    CFormulaBindings& bindings;
    std::string identifier;
    Source& source;
    Core::TCommand<THandler> onBegin;
    Core::TCommand<THandler> onEnd;
    Core::TCommand<THandler> onChanged;
};

CFormulaBindings::CFormulaBindings(IFormulaBindingsOwner& owner) : owner(owner) {}

CFormulaBindings::~CFormulaBindings() = default;

template <class Source>
void CFormulaBindings::Bind(Handlers& handlers, const char* identifier, Source& source)
{
    const std::string name = identifier != nullptr ? identifier : "";
    const void* self = dynamic_cast<const void*>(&owner);
    const CFormulaBindings* sourceFormula = FormulaBindingsOf(source);
    // Example: A binds B and B binds C. When C is then asked to bind A, A.Reaches(C) goes through
    // B, finds C and the binding is refused.
    if (dynamic_cast<const void*>(&source) == self || (sourceFormula != nullptr && sourceFormula->Reaches(self)))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "a formula names '%s', which refers back to it: not bound", name.c_str());
        return;
    }
    // The old handler goes first, so its listeners are removed before the new one subscribes and
    // pushes its value.
    handlers.erase(name);
    handlers[name] = std::make_unique<THandler<Source>>(*this, name.c_str(), source);
}

void CFormulaBindings::BindConstant(const char* identifier, DataModel::IConstCaptureParam& source)
{
    Bind(constants, identifier, source);
}

void CFormulaBindings::BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source)
{
    Bind(functions, identifier, source);
}

void CFormulaBindings::BindBinaryFunction(const char* identifier, DataModel::IConstCaptureSurface& source)
{
    Bind(binaryFunctions, identifier, source);
}

bool CFormulaBindings::Reaches(const void* object) const
{
    // Depth first over the bound formulas, each visited once: the bindings made so far hold
    // no cycle, but several formulas may bind the same one.
    std::vector<const CFormulaBindings*> pending{this};
    std::set<const CFormulaBindings*> visited{this};
    while (!pending.empty())
    {
        const CFormulaBindings* formula = pending.back();
        pending.pop_back();
        for (const Handlers* handlers : {&formula->constants, &formula->functions, &formula->binaryFunctions})
            for (const auto& [name, handler] : *handlers)
            {
                if (handler->boundObject == object)
                    return true;
                // insert reports true only for a formula not seen before: if A binds B and C and
                // both bind D, D is queued once.
                if (handler->boundFormula != nullptr && visited.insert(handler->boundFormula).second)
                    pending.push_back(handler->boundFormula);
            }
    }
    return false;
}

void CFormulaBindings::SourceBeginCapture()
{
    // Two overlapping sources take the count through 1, 2, 1, 0: the owner begins at the first 1
    // and ends at 0.
    if (++captureCount == 1)
        owner.BeginBoundCapture();
}

void CFormulaBindings::SourceEndCapture()
{
    if (captureCount > 0 && --captureCount == 0)
        owner.EndBoundCapture();
}

void CFormulaBindings::Disconnect()
{
    constants.clear();
    functions.clear();
    binaryFunctions.clear();
    // A capture begun for a bound object ends with the binding.
    if (captureCount > 0)
    {
        // Reset before the call, so that the owner's callback already sees zero; a count of 3
        // still gives one end.
        captureCount = 0;
        owner.EndBoundCapture();
    }
}

} // namespace Velmo::AppEngine
