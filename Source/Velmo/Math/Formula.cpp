/*
 * Turns formula text into constants and functions by setting up the matching builder on the stack,
 * giving it any variable names and running it once. The three parametrized entry points share
 * BuildParametrized, which also gives the builder a target object that collects the parameters met
 * in the text. Names and target must be set before Build, because identifiers are resolved while
 * the objects are being built.
 */
#include "Velmo/Math/Formula.h"

#include <memory>

#include "Velmo/Math/FormulaBuilders.h"

namespace Velmo::Math {

namespace {

// Fills a new parametrized function through `builder`; on failure it is deleted with all
// its registrations (the objects they listed are already gone with the failed tree).
template <class T, class Builder>
TIParametrizedFunction<T>* BuildParametrized(Builder& builder, const char* formula)
{
    try
    {
        // The smart pointer deletes the half-filled object on the null return and on an exception;
        // release hands it to the caller only after the function is in place.
        auto result = std::make_unique<TParametrizedFunction<T>>();
        builder.SetTarget(result.get());
        T* function = builder.Build(formula);
        builder.SetTarget(nullptr);
        if (function == nullptr)
            return nullptr;
        result->SetFunction(function);
        return result.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace

IConstant* CreateConstantFromFormula(const char* formula)
{
    CConstantFormulaBuilder builder;
    return builder.Build(formula);
}

IFunction* CreateFunctionFromFormula(const char* formula, const char* variableName)
{
    CFunctionFormulaBuilder builder;
    builder.SetVariableName(variableName);
    return builder.Build(formula);
}

TIParametrizedFunction<IConstant>* CreateParametrizedConstant(const char* formula)
{
    TParametrizedFunctionFormulaBuilder<IConstant> builder;
    return BuildParametrized<IConstant>(builder, formula);
}

TIParametrizedFunction<IFunction>* CreateParametrizedFunction(const char* formula, const char* variableName)
{
    CParametrizedFunctionFormulaBuilder builder;
    builder.SetVariableName(variableName);
    return BuildParametrized<IFunction>(builder, formula);
}

TIParametrizedFunction<IBinaryFunction>* CreateParametrizedBinaryFunction(const char* formula, const char* xName,
                                                                          const char* yName)
{
    CParametrizedBinaryFunctionFormulaBuilder builder;
    builder.SetVariableNames(xName, yName);
    return BuildParametrized<IBinaryFunction>(builder, formula);
}

} // namespace Velmo::Math
