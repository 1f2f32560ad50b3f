#pragma once

// The builders that turn a formula text into a tree of function objects of one kind:
// constants (IConstant), functions of x (IFunction) or functions of x and y
// (IBinaryFunction). Plain builders accept literals, "pi", the library's named functions and
// their variables; parametrized builders turn any other name into a parameter of a
// TParametrizedFunction. Nothing is folded: the tree is evaluated every time.
//
// A builder lives for one entry call on the caller's stack and keeps nothing between calls,
// so builders run on any thread without locking. Every Build* operation returns a new
// object owned by the caller, or null; the ones that take a function take its ownership and
// delete it when they fail.

#include <string>
#include <string_view>

#include "Velmo/Core/CharString.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/FormulaTree.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/ParametrizedFunction.h"

namespace Velmo::Math {

template <class T>
class TLocalFormulaBuilder
{
public:
    // Deepest tree the builders walk; deeper trees are refused, so that neither building nor
    // the evaluation, copy and destruction of the result can exhaust a thread's stack.
    static constexpr int MaxTreeDepth = 256;

    TLocalFormulaBuilder() = default;
    TLocalFormulaBuilder(const TLocalFormulaBuilder&) = delete;
    TLocalFormulaBuilder& operator=(const TLocalFormulaBuilder&) = delete;
    virtual ~TLocalFormulaBuilder() = default;

    // A PARAM node: "pi" here; derived builders add their variables.
    virtual T* BuildIdentifier(const CFormulaNode& node);
    // `function` applied to the node's only child.
    virtual T* BuildUnaryApplication(const CFormulaNode& node, IFunction* function);
    // The library functions of one argument by name.
    virtual T* BuildOneArgumentCall(const CFormulaNode& node);
    // "min", "max" and "bitvalue".
    virtual T* BuildTwoArgumentCall(const CFormulaNode& node);
    // "if".
    virtual T* BuildThreeArgumentCall(const CFormulaNode& node);

    // Parses and builds `text`; null for a missing or invalid formula.
    T* Build(const char* text);
    T* BuildNode(const CFormulaNode& node);
    // `combineFunction` applied to the node's two children.
    T* BuildBinaryOperation(const CFormulaNode& node, IBinaryFunction* combineFunction);
    T* BuildCall(const CFormulaNode& node);

    // Diagnostic of the last failed Build, for callers that word their own report.
    const std::string& GetFirstMessage() const { return m_firstMessage; }

private:
    T* BuildNodeAtDepth(const CFormulaNode& node);

    int m_depth = 0;
    std::string m_firstMessage;
};

class CConstantFormulaBuilder : public TLocalFormulaBuilder<IConstant>
{
};

class CFunctionFormulaBuilder : public TLocalFormulaBuilder<IFunction>
{
public:
    void SetVariableName(const char* name) { m_variable = name != nullptr ? name : ""; }

    // Adds the variable (Identity).
    IFunction* BuildIdentifier(const CFormulaNode& node) override;

private:
    Core::CCharString m_variable = "x";
};

class CBinaryFunctionFormulaBuilder : public TLocalFormulaBuilder<IBinaryFunction>
{
public:
    void SetVariableNames(const char* xName, const char* yName)
    {
        m_xVariable = xName != nullptr ? xName : "";
        m_yVariable = yName != nullptr ? yName : "";
    }

    // Adds the x variable (X), then the y variable (Y).
    IBinaryFunction* BuildIdentifier(const CFormulaNode& node) override;

private:
    Core::CCharString m_xVariable = "x";
    Core::CCharString m_yVariable = "y";
};

// The plain builder that a parametrized builder of T extends.
template <class T>
struct TPlainFormulaBuilder;
template <>
struct TPlainFormulaBuilder<IConstant>
{
    using Type = CConstantFormulaBuilder;
};
template <>
struct TPlainFormulaBuilder<IFunction>
{
    using Type = CFunctionFormulaBuilder;
};
template <>
struct TPlainFormulaBuilder<IBinaryFunction>
{
    using Type = CBinaryFunctionFormulaBuilder;
};

// Registers each parameter it creates in the TParametrizedFunction it is given (not owned).
template <class T>
class TParametrizedFunctionFormulaBuilder : public TPlainFormulaBuilder<T>::Type
{
    using Base = typename TPlainFormulaBuilder<T>::Type;

public:
    explicit TParametrizedFunctionFormulaBuilder(TParametrizedFunction<T>* target = nullptr) : m_target(target) {}

    void SetTarget(TParametrizedFunction<T>* target) { m_target = target; }

    // Any other name: a value parameter, 0 until set.
    T* BuildIdentifier(const CFormulaNode& node) override;
    // Any other name: a function parameter, the identity until set.
    T* BuildOneArgumentCall(const CFormulaNode& node) override;
    // Any other name: a binary function parameter, the average until set.
    T* BuildTwoArgumentCall(const CFormulaNode& node) override;

private:
    TParametrizedFunction<T>* m_target;
};

class CParametrizedFunctionFormulaBuilder : public TParametrizedFunctionFormulaBuilder<IFunction>
{
public:
    using TParametrizedFunctionFormulaBuilder::TParametrizedFunctionFormulaBuilder;
};

class CParametrizedBinaryFunctionFormulaBuilder : public TParametrizedFunctionFormulaBuilder<IBinaryFunction>
{
public:
    using TParametrizedFunctionFormulaBuilder::TParametrizedFunctionFormulaBuilder;
};

extern template class TLocalFormulaBuilder<IConstant>;
extern template class TLocalFormulaBuilder<IFunction>;
extern template class TLocalFormulaBuilder<IBinaryFunction>;
extern template class TParametrizedFunctionFormulaBuilder<IConstant>;
extern template class TParametrizedFunctionFormulaBuilder<IFunction>;
extern template class TParametrizedFunctionFormulaBuilder<IBinaryFunction>;

} // namespace Velmo::Math
