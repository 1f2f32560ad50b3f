// FORMULA_PARAM, FORMULA_CURVE and FORMULA_SURFACE: read-only objects computed from a
// formula whose identifiers name model objects, bound when the model is built.

#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/FormulaLinks.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/ParametrizedCaptureObject.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Math/FormulaBuilders.h"

namespace Velmo::AppEngine
{

// Builds the formula before asking whether the element needs an object, so an invalid formula
// fails the element even where no curve is made. With a valid formula and no object to build, the
// element succeeds and the function is freed on return.
bool CSkinModelFactory::StartFormulaCurve(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create curve, id field is empty.");
        return false;
    }
    const char* variable = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kVariable);
    auto function = std::make_unique<Math::TParametrizedFunction<Math::IFunction>>();
    Math::CParametrizedFunctionFormulaBuilder builder(function.get());
    // The variable name has to be known before Build, which must tell the curve's own argument
    // from the identifiers that get bound to model objects. Without the attribute it is "x".
    builder.SetVariableName(variable != nullptr ? variable : "x");
    const char* formula = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kFormula);
    Math::IFunction* built = builder.Build(formula != nullptr ? formula : "");
    if (built == nullptr)
    {
        LogError("Cannot create curve, invalid formula.");
        return false;
    }
    function->SetFunction(built);
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    // The reference is taken before release() empties the pointer: the curve owns the function
    // from then on, and the bindings still need its identifier names.
    Math::TParametrizedFunction<Math::IFunction>& bindings = *function;
    auto* curve = new CFormulaCurve(function.release());
    bool result = ReadParamInfoAttributes(curve->GetInfo().GetXInfo(), attributes, "x_", curve);
    // The reader stands left of && so that the y attributes are read even when the x attributes
    // failed. The same order keeps an earlier failure in the result.
    result = ReadParamInfoAttributes(curve->GetInfo().GetYInfo(), attributes, "y_", curve) && result;
    // Registration comes before the bindings are queued, so a refused id leaves no link command
    // pointing at this curve.
    if (!skinModel->AddConnectedConstCurve(id, curve, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    QueueFormulaBindings(*this, curve, bindings);
    // False here means that a range attribute failed; the curve is nevertheless registered and its
    // bindings are queued.
    return result;
}

// Follows the same order as the curve: id, formula, registration, bindings. It differs in having
// two variables and a third described axis.
bool CSkinModelFactory::StartFormulaSurface(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create surface, id field is empty.");
        return false;
    }
    const char* xVariable = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kXVariable);
    const char* yVariable = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kYVariable);
    auto function = std::make_unique<Math::TParametrizedFunction<Math::IBinaryFunction>>();
    Math::CParametrizedBinaryFunctionFormulaBuilder builder(function.get());
    // Each name has its own default: with only the y variable given as "t", the formula is read
    // over "x" and "t".
    builder.SetVariableNames(xVariable != nullptr ? xVariable : "x", yVariable != nullptr ? yVariable : "y");
    const char* formula = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kFormula);
    Math::IBinaryFunction* built = builder.Build(formula != nullptr ? formula : "");
    if (built == nullptr)
    {
        LogError("Cannot create surface, invalid formula.");
        return false;
    }
    function->SetFunction(built);
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    // Stays valid after release() because the surface keeps the function alive; the queueing below
    // reads the names through it.
    Math::TParametrizedFunction<Math::IBinaryFunction>& bindings = *function;
    auto* surface = new CFormulaSurface(function.release());
    bool result = ReadParamInfoAttributes(surface->GetInfo().GetXInfo(), attributes, "x_", surface);
    result = ReadParamInfoAttributes(surface->GetInfo().GetYInfo(), attributes, "y_", surface) && result;
    // All three axes are read whatever the earlier ones returned, so one failure does not leave
    // the later axes undescribed.
    result = ReadParamInfoAttributes(surface->GetInfo().GetZInfo(), attributes, "z_", surface) && result;
    if (!skinModel->AddConnectedConstSurface(id, surface, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    QueueFormulaBindings(*this, surface, bindings);
    return result;
}

// A constant has no variable of its own, so no variable name is set and the identifiers reported
// by the function are bound to model objects when the model is built.
bool CSkinModelFactory::StartFormulaParam(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create param, id field is empty.");
        return false;
    }
    auto function = std::make_unique<Math::TParametrizedFunction<Math::IConstant>>();
    Math::TParametrizedFunctionFormulaBuilder<Math::IConstant> builder(function.get());
    const char* formula = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kFormula);
    Math::IConstant* built = builder.Build(formula != nullptr ? formula : "");
    if (built == nullptr)
    {
        LogError("Cannot create param, invalid formula.");
        return false;
    }
    // The built expression must be in place before CFormulaParam is constructed, since its
    // constructor passes function->GetFunction() to the adapter base.
    function->SetFunction(built);
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    Math::TParametrizedFunction<Math::IConstant>& bindings = *function;
    auto* param = new CFormulaParam(function.release());
    // There is a single value to describe, so no axis prefix is given. A failure is kept for the
    // return value and does not stop the registration.
    const bool described = ReadParamInfoAttributes(param->GetInfo(), attributes, nullptr, param);
    if (!skinModel->AddConnectedConstParam(id, param, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    QueueFormulaBindings(*this, param, bindings);
    return described;
}

} // namespace Velmo::AppEngine
