#pragma once

#include <memory>

#include "Velmo/AppEngine/ModelFactory/FormulaBindings.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstantToCaptureParamAdapter.h"
#include "Velmo/Math/ParametrizedFunction.h"

namespace Velmo::AppEngine
{

// The read-only param of a FORMULA_PARAM element: a constant expression whose identifiers
// are bound by id to model objects. A change of a bound object updates the expression's
// parameter and announces a new value; while any bound object is captured, so is this one.
// Disconnect (and destruction) lets go of every bound object and ends a capture it began.
// A binding that would close a cycle of formula objects is refused (CFormulaBindings).
//
// One thread, the one that changes the bound objects; no lock. Not copyable.
class CFormulaParam : public DataModel::Objects::CConstantToCaptureParamAdapter,
                      public virtual Core::IDisconnect,
                      public virtual IFormulaDependencies,
                      private IFormulaBindingsOwner
{
public:
    // Takes the function over.
    explicit CFormulaParam(Math::TParametrizedFunction<Math::IConstant>* function);
    ~CFormulaParam() override;

    void BindConstant(const char* identifier, DataModel::IConstCaptureParam& source)
    {
        bindings.BindConstant(identifier, source);
    }
    void BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source)
    {
        bindings.BindFunction(identifier, source);
    }
    void BindBinaryFunction(const char* identifier, DataModel::IConstCaptureSurface& source)
    {
        bindings.BindBinaryFunction(identifier, source);
    }
    void Disconnect() override { bindings.Disconnect(); }
    const CFormulaBindings& GetFormulaBindings() const override { return bindings; }

    int GetCaptureCount() const { return bindings.GetCaptureCount(); }

private:
    bool SetBoundValue(const char* identifier, double value) override;
    bool SetBoundValue(const char* identifier, const Math::IFunction& value) override;
    bool SetBoundValue(const char* identifier, const Math::IBinaryFunction& value) override;
    void AnnounceBoundValue() override { valueChangedEvent.Notify(); }
    void BeginBoundCapture() override;
    void EndBoundCapture() override;

    std::unique_ptr<Math::TParametrizedFunction<Math::IConstant>> function;
    CFormulaBindings bindings{*this};
};

} // namespace Velmo::AppEngine
