#pragma once

#include <memory>

#include "Velmo/AppEngine/ModelFactory/FormulaBindings.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/DataModel/Objects/ConstantToCaptureParamAdapter.h"
#include "Velmo/Math/ParametrizedFunction.h"

namespace Velmo::AppEngine
{

// The read-only param of a FORMULA_PARAM element (F = IConstant over the constant's param
// adapter), curve of a FORMULA_CURVE element (F = IFunction over a curve) or surface of a
// FORMULA_SURFACE element (F = IBinaryFunction over a surface): the formula's function,
// whose free identifiers are bound by id to params, curves and surfaces. A change of a bound
// object updates the formula's parameter and announces a new value (the function object
// stays the same, its content changed; the param evaluates it again); while any bound
// object is captured, so is this one. Disconnect (and destruction) lets go of every bound object and ends a capture it
// began. A binding that would close a cycle of formula objects is refused (CFormulaBindings).
//
// One thread, the one that changes the bound objects; no lock. Not copyable.
template <class F, class Base>
class TParametrizedCaptureObject : public Base,
                               public virtual Core::IDisconnect,
                               public virtual IFormulaDependencies,
                               private IFormulaBindingsOwner
{
public:
    // Takes the function over.
    explicit TParametrizedCaptureObject(Math::TParametrizedFunction<F>* function);
    ~TParametrizedCaptureObject() override;

    void BindConstant(const char* identifier, DataModel::IConstCaptureParam& source);
    void BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source);
    void BindBinaryFunction(const char* identifier, DataModel::IConstCaptureSurface& source);
    void Disconnect() override;
    const CFormulaBindings& GetFormulaBindings() const override { return bindings; }

    int GetCaptureCount() const { return bindings.GetCaptureCount(); }

private:
    bool SetBoundValue(const char* identifier, double value) override;
    bool SetBoundValue(const char* identifier, const Math::IFunction& value) override;
    bool SetBoundValue(const char* identifier, const Math::IBinaryFunction& value) override;
    void AnnounceBoundValue() override;
    void BeginBoundCapture() override;
    void EndBoundCapture() override;

    std::unique_ptr<Math::TParametrizedFunction<F>> function;
    CFormulaBindings bindings{*this};
};

using CFormulaParam = TParametrizedCaptureObject<Math::IConstant, DataModel::Objects::CConstantToCaptureParamAdapter>;
using CFormulaCurve = TParametrizedCaptureObject<Math::IFunction, DataModel::Objects::CCaptureCurve>;
using CFormulaSurface = TParametrizedCaptureObject<Math::IBinaryFunction, DataModel::Objects::CCaptureSurface>;

extern template class TParametrizedCaptureObject<Math::IConstant, DataModel::Objects::CConstantToCaptureParamAdapter>;
extern template class TParametrizedCaptureObject<Math::IFunction, DataModel::Objects::CCaptureCurve>;
extern template class TParametrizedCaptureObject<Math::IBinaryFunction, DataModel::Objects::CCaptureSurface>;

} // namespace Velmo::AppEngine
