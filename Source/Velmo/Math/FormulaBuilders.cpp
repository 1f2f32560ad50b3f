/*
 * Turns a parsed formula into a tree of function objects, from the leaves up. Build parses the
 * text and BuildNode recurses through a switch on the node kind; operands are built first and then
 * joined by TFormulaParts, which picks the concrete classes for constants, one-variable or
 * two-variable functions. The derived builders replace the steps for identifiers and calls, to add
 * variables and to register unknown names as parameters of a target. A null from any step means
 * failure and travels up, while smart pointers free the parts built so far.
 */
#include "Velmo/Math/FormulaBuilders.h"

#include <memory>

#include "Velmo/Math/Combinations.h"
#include "Velmo/Math/Compositions.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionProxies.h"
#include "Velmo/Math/FunctionsComposition.h"
#include "Velmo/Math/IfFunctions.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Math {

namespace {

namespace FL = FunctionsLibrary;

constexpr double Pi = 3.141592653589793;

// Library functions are never shared with a built tree: each use gets its own clone.
template <double (*F)(double)>
IFunction* CloneUnary()
{
    return TFunction<F>::GetInstance()->Clone();
}

template <double (*F)(double, double)>
IBinaryFunction* CloneBinary()
{
    return TBinaryFunction<F>::GetInstance().Clone();
}

struct SOneArgumentEntry
{
    std::string_view name;
    IFunction* (*create)();
};

// Names must match exactly, so "Sin" is not found. A name added here can no longer serve as a
// one-argument function parameter, because the parametrized builder looks in this table first.
const SOneArgumentEntry oneArgumentCalls[] = {
    {"exp", CloneUnary<&FL::Exp>},     {"log", CloneUnary<&FL::Log>},
    {"cosh", CloneUnary<&FL::Cosh>},   {"sinh", CloneUnary<&FL::Sinh>},
    {"tanh", CloneUnary<&FL::Tanh>},   {"sqrt", CloneUnary<&FL::SquareRoot>},
    {"cos", CloneUnary<&FL::Cos>},     {"sin", CloneUnary<&FL::Sin>},
    {"tan", CloneUnary<&FL::Tan>},     {"floor", CloneUnary<&FL::Floor>},
    {"ceil", CloneUnary<&FL::Ceil>},   {"round", CloneUnary<&FL::Round>},
    {"abs", CloneUnary<&FL::Abs>},
};

struct STwoArgumentEntry
{
    std::string_view name;
    IBinaryFunction* (*create)();
};

// The argument count decides which table is searched: min(a, b) is found here, while min(a) is
// looked up among the one-argument names and misses.
const STwoArgumentEntry twoArgumentCalls[] = {
    {"min", CloneBinary<&FL::Min>},
    {"max", CloneBinary<&FL::Max>},
    {"bitvalue", CloneBinary<&FL::BitValue>},
};

const SOneArgumentEntry* FindOneArgumentCall(std::string_view name)
{
    for (const SOneArgumentEntry& entry : oneArgumentCalls)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const STwoArgumentEntry* FindTwoArgumentCall(std::string_view name)
{
    for (const STwoArgumentEntry& entry : twoArgumentCalls)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Gives a new function object owned by the caller. The null for other kinds is expected:
// BuildNodeAtDepth passes on each kind it has no case for, and BuildBinaryOperation turns the null
// into a failed build.
IBinaryFunction* CreateOperator(EFormulaNodeKind kind)
{
    switch (kind)
    {
    case EFormulaNodeKind::Or: return CloneBinary<&FL::Or>();
    case EFormulaNodeKind::And: return CloneBinary<&FL::And>();
    case EFormulaNodeKind::Equals: return CloneBinary<&FL::Equality>();
    case EFormulaNodeKind::NotEquals: return CloneBinary<&FL::NotEqual>();
    case EFormulaNodeKind::Lth: return CloneBinary<&FL::LowerThan>();
    case EFormulaNodeKind::Lteq: return CloneBinary<&FL::LowerThanEqual>();
    case EFormulaNodeKind::Gt: return CloneBinary<&FL::GreaterThan>();
    case EFormulaNodeKind::Gteq: return CloneBinary<&FL::GreaterThanEqual>();
    case EFormulaNodeKind::Plus: return CloneBinary<&FL::Sum>();
    case EFormulaNodeKind::Minus: return CloneBinary<&FL::Difference>();
    case EFormulaNodeKind::Mult: return CloneBinary<&FL::Product>();
    case EFormulaNodeKind::Div: return CloneBinary<&FL::Division>();
    case EFormulaNodeKind::Mod: return CloneBinary<&FL::Modulo>();
    case EFormulaNodeKind::Pow: return CloneBinary<&FL::Power>();
    default: return nullptr;
    }
}

// The composite objects of each kind. Each takes ownership of its parts; when it throws
// (out of memory) the caller still holds them.
template <class T>
struct TFormulaParts;

template <>
struct TFormulaParts<IConstant>
{
    static IConstant* Constant(double value) { return new CConstant(value); }
    static IConstant* Apply(IFunction* function, IConstant* operand)
    {
        return new CConstantComposition(function, operand, 1);
    }
    static IConstant* Combine(IConstant* left, IConstant* right, IBinaryFunction* combineFunction)
    {
        return new CConstantsCombination(left, right, combineFunction, 1);
    }
    static IConstant* If(IConstant* condition, IConstant* thenPart, IConstant* elsePart)
    {
        return new CConstantsIf(condition, thenPart, elsePart, 1);
    }
};

template <>
struct TFormulaParts<IFunction>
{
    static IFunction* Constant(double value) { return new CConstantFunction(value); }
    // function(operand(x)): item 0 is applied first.
    static IFunction* Apply(IFunction* function, IFunction* operand)
    {
        auto* composition = new CFunctionsComposition(2, 1);
        // For sin(x + 1) item 0 is x + 1 and item 1 is the sine. With the two indices swapped the
        // result would be sin(x) + 1.
        composition->SetFunction(0, operand);
        composition->SetFunction(1, function);
        return composition;
    }
    static IFunction* Combine(IFunction* left, IFunction* right, IBinaryFunction* combineFunction)
    {
        return new CFunctionsCombination(left, right, combineFunction, 1);
    }
    static IFunction* If(IFunction* condition, IFunction* thenPart, IFunction* elsePart)
    {
        return new CFunctionsIf(condition, thenPart, elsePart, 1);
    }
};

template <>
struct TFormulaParts<IBinaryFunction>
{
    static IBinaryFunction* Constant(double value) { return new CConstantBinaryFunction(value); }
    static IBinaryFunction* Apply(IFunction* function, IBinaryFunction* operand)
    {
        return new CBinaryFunctionComposition(function, operand, 1);
    }
    static IBinaryFunction* Combine(IBinaryFunction* left, IBinaryFunction* right, IBinaryFunction* combineFunction)
    {
        return new CBinaryFunctionsCombination(left, right, combineFunction, 1);
    }
    static IBinaryFunction* If(IBinaryFunction* condition, IBinaryFunction* thenPart, IBinaryFunction* elsePart)
    {
        return new CBinaryFunctionsIf(condition, thenPart, elsePart, 1);
    }
};

// The identifier under a PARAM node; empty when the node is not shaped as one.
std::string_view IdentifierName(const CFormulaNode& node)
{
    if (node.GetChildCount() != 1)
        return {};
    return node.GetChild(0).GetText();
}

} // namespace

// The caller owns the result. Missing text, a parse error, a node that cannot be built and an
// exception all end in null, with a message kept in m_firstMessage.
template <class T>
T* TLocalFormulaBuilder<T>::Build(const char* text)
{
    // Clearing the message and depth lets the same builder run again after a failed formula.
    m_firstMessage.clear();
    m_depth = 0;
    if (text == nullptr)
    {
        m_firstMessage = "no formula text";
        return nullptr;
    }
    try
    {
        CFormulaTree tree;
        if (!tree.Parse(text))
        {
            m_firstMessage = tree.GetFirstMessage();
            return nullptr;
        }
        T* result = BuildNode(tree.GetRoot());
        // The failing steps of this class return null without a message, except for the depth
        // limit, whose more exact text must not be overwritten here.
        if (result == nullptr && m_firstMessage.empty())
            m_firstMessage = "the formula uses a value, name or call that is not allowed here";
        return result;
    }
    catch (...)
    {
        m_firstMessage = "out of memory while building the formula";
        return nullptr;
    }
}

// Operands are built through this method and not through BuildNodeAtDepth directly, so that each
// level of nesting is counted.
template <class T>
T* TLocalFormulaBuilder<T>::BuildNode(const CFormulaNode& node)
{
    // m_depth is the number of enclosing nodes still being built: a Negate over a Negate over an
    // identifier enters with 0, 1 and 2. The test comes before the increment, so at most
    // MaxTreeDepth nodes nest, which bounds the recursion on the call stack.
    if (m_depth >= MaxTreeDepth)
    {
        m_firstMessage = "formula nested deeper than " + std::to_string(MaxTreeDepth) + " levels";
        return nullptr;
    }
    // The destructor lowers the depth on return and on an exception alike, so the right operand of
    // a sum starts at the same depth as the left one.
    struct SDepth
    {
        int& depth;
        explicit SDepth(int& d) : depth(d) { ++depth; }
        ~SDepth() { --depth; }
    } guard(m_depth);
    return BuildNodeAtDepth(node);
}

template <class T>
T* TLocalFormulaBuilder<T>::BuildNodeAtDepth(const CFormulaNode& node)
{
    const EFormulaNodeKind kind = node.GetKind();
    switch (kind)
    {
    case EFormulaNodeKind::Param:
        return BuildIdentifier(node);
    case EFormulaNodeKind::Negate:
        return BuildUnaryApplication(node, CloneUnary<&FL::Negate>());
    case EFormulaNodeKind::Not:
        return BuildUnaryApplication(node, CloneUnary<&FL::Not>());
    case EFormulaNodeKind::Integer:
    case EFormulaNodeKind::Float:
    {
        // The text is copied to a std::string because c_str needs a terminating null, which a
        // string view does not promise. Both literal kinds become double, so 2 and 2.0 give the
        // same constant and an integer above 2^53 may be rounded.
        const Core::CCharString text(std::string(node.GetText()).c_str());
        double value = 0.0;
        if (!text.ToDouble(value))
            return nullptr;
        return TFormulaParts<T>::Constant(value);
    }
    case EFormulaNodeKind::Boolean:
        // Truth values are plain numbers here, so true + true builds the sum of 1.0 and 1.0.
        return TFormulaParts<T>::Constant(node.GetText() == "true" ? 1.0 : 0.0);
    // An Ident node that reaches this switch is a call: its text is the function name and its
    // children are the arguments. A plain name sits under a Param node and is read by
    // IdentifierName without passing through here.
    case EFormulaNodeKind::Ident:
        return BuildCall(node);
    case EFormulaNodeKind::String:
    case EFormulaNodeKind::DateTime:
    case EFormulaNodeKind::Unknown:
        return nullptr;
    default:
        return BuildBinaryOperation(node, CreateOperator(kind));
    }
}

// Takes over combineFunction at once, so it is freed on each failing path and the caller must not
// delete it. Operators and two-argument calls both end here: max(x, 3) is handled like x + 3, with
// another combining function.
template <class T>
T* TLocalFormulaBuilder<T>::BuildBinaryOperation(const CFormulaNode& node, IBinaryFunction* combineFunction)
{
    std::unique_ptr<IBinaryFunction> combine(combineFunction);
    if (!combine || node.GetChildCount() != 2)
        return nullptr;
    // The left side is built first and a failure there skips the right side. In a parametrized
    // formula this order also sets the order of registration: a + b adds a before b.
    std::unique_ptr<T> left(BuildNode(node.GetChild(0)));
    if (!left)
        return nullptr;
    std::unique_ptr<T> right(BuildNode(node.GetChild(1)));
    if (!right)
        return nullptr;
    // The smart pointers keep the parts until the new object exists, so a throwing constructor
    // leaks nothing. They must let go right after, or the parts would be deleted twice.
    T* result = TFormulaParts<T>::Combine(left.get(), right.get(), combine.get());
    left.release();
    right.release();
    combine.release();
    return result;
}

// Owns function from the call on, under the same rules as BuildBinaryOperation. Negation, logical
// not, library calls and function parameters share this path: for sqrt(x) the function is the
// square root and the operand is built from x.
template <class T>
T* TLocalFormulaBuilder<T>::BuildUnaryApplication(const CFormulaNode& node, IFunction* function)
{
    std::unique_ptr<IFunction> applied(function);
    if (!applied || node.GetChildCount() != 1)
        return nullptr;
    std::unique_ptr<T> operand(BuildNode(node.GetChild(0)));
    if (!operand)
        return nullptr;
    T* result = TFormulaParts<T>::Apply(applied.get(), operand.get());
    applied.release();
    operand.release();
    return result;
}

// Chooses by argument count before looking at the name, so a call with no arguments or with more
// than three fails whatever its name is.
template <class T>
T* TLocalFormulaBuilder<T>::BuildCall(const CFormulaNode& node)
{
    switch (node.GetChildCount())
    {
    case 1: return BuildOneArgumentCall(node);
    case 2: return BuildTwoArgumentCall(node);
    case 3: return BuildThreeArgumentCall(node);
    default: return nullptr;
    }
}

// Knows only "pi". The derived builders ask this version first and add their own names after it.
template <class T>
T* TLocalFormulaBuilder<T>::BuildIdentifier(const CFormulaNode& node)
{
    if (IdentifierName(node) == "pi")
        return TFormulaParts<T>::Constant(Pi);
    return nullptr;
}

template <class T>
T* TLocalFormulaBuilder<T>::BuildOneArgumentCall(const CFormulaNode& node)
{
    if (node.GetChildCount() != 1 || node.GetText().empty())
        return nullptr;
    const SOneArgumentEntry* entry = FindOneArgumentCall(node.GetText());
    if (entry == nullptr)
        return nullptr;
    return BuildUnaryApplication(node, entry->create());
}

template <class T>
T* TLocalFormulaBuilder<T>::BuildTwoArgumentCall(const CFormulaNode& node)
{
    if (node.GetChildCount() != 2 || node.GetText().empty())
        return nullptr;
    const STwoArgumentEntry* entry = FindTwoArgumentCall(node.GetText());
    if (entry == nullptr)
        return nullptr;
    return BuildBinaryOperation(node, entry->create());
}

// Handles only "if"; another name with three arguments fails. All three parts are built up front,
// and a failure in one frees those before it.
template <class T>
T* TLocalFormulaBuilder<T>::BuildThreeArgumentCall(const CFormulaNode& node)
{
    if (node.GetChildCount() != 3 || node.GetText() != "if")
        return nullptr;
    std::unique_ptr<T> condition(BuildNode(node.GetChild(0)));
    if (!condition)
        return nullptr;
    std::unique_ptr<T> thenPart(BuildNode(node.GetChild(1)));
    if (!thenPart)
        return nullptr;
    std::unique_ptr<T> elsePart(BuildNode(node.GetChild(2)));
    if (!elsePart)
        return nullptr;
    T* result = TFormulaParts<T>::If(condition.get(), thenPart.get(), elsePart.get());
    condition.release();
    thenPart.release();
    elsePart.release();
    return result;
}

IFunction* CFunctionFormulaBuilder::BuildIdentifier(const CFormulaNode& node)
{
    // The base is asked first, so a variable named "pi" is hidden by the constant.
    if (IFunction* result = TLocalFormulaBuilder::BuildIdentifier(node))
        return result;
    // Each use of the variable gets its own Identity object, so x * x holds two of them and each
    // part can be owned separately.
    if (IdentifierName(node) == m_variable.GetCString())
        return CloneUnary<&FL::Identity>();
    return nullptr;
}

IBinaryFunction* CBinaryFunctionFormulaBuilder::BuildIdentifier(const CFormulaNode& node)
{
    if (IBinaryFunction* result = TLocalFormulaBuilder::BuildIdentifier(node))
        return result;
    const std::string_view name = IdentifierName(node);
    // The x name is tested first, so when both variables have the same name every use resolves to
    // it.
    if (name == m_xVariable.GetCString())
        return CloneBinary<&FL::X>();
    if (name == m_yVariable.GetCString())
        return CloneBinary<&FL::Y>();
    return nullptr;
}

template <class T>
T* TParametrizedFunctionFormulaBuilder<T>::BuildIdentifier(const CFormulaNode& node)
{
    if (T* result = Base::BuildIdentifier(node))
        return result;
    const std::string name(IdentifierName(node));
    // Without a target there is nowhere to register a parameter, so an unknown name fails as it
    // does in the plain builders.
    if (name.empty() || m_target == nullptr)
        return nullptr;
    // The constant has two users: the target gets a pointer for setting the value by name, while
    // the returned tree takes ownership. Each use makes a new object, so a + a calls AddParameter
    // twice with the same name and two constants.
    auto constant = std::make_unique<typename TParametrizedFunction<T>::ValueConstant>(0.0);
    m_target->AddParameter(name.c_str(), constant.get());
    return constant.release();
}

// A library name with the right number of arguments never becomes a parameter: when its
// call fails, its argument failed, and building that argument again as a parameter call
// would fail the same way (and, repeated at every level of nesting, take exponential time).
template <class T>
T* TParametrizedFunctionFormulaBuilder<T>::BuildOneArgumentCall(const CFormulaNode& node)
{
    if (node.GetChildCount() != 1 || node.GetText().empty())
        return nullptr;
    if (FindOneArgumentCall(node.GetText()) != nullptr || m_target == nullptr)
        return Base::BuildOneArgumentCall(node);
    // In f(a) the proxy stands in for f until a real function is set. It is registered before the
    // argument is built, so f is added before a.
    auto proxy = std::make_unique<CFunctionProxy>();
    m_target->AddFunctionParameter(std::string(node.GetText()).c_str(), proxy.get());
    // Ownership moves to BuildUnaryApplication, which deletes the proxy when the argument fails.
    // The target has already been given its pointer, so a target must be dropped after a failed
    // build.
    return this->BuildUnaryApplication(node, proxy.release());
}

template <class T>
T* TParametrizedFunctionFormulaBuilder<T>::BuildTwoArgumentCall(const CFormulaNode& node)
{
    if (node.GetChildCount() != 2 || node.GetText().empty())
        return nullptr;
    if (FindTwoArgumentCall(node.GetText()) != nullptr || m_target == nullptr)
        return Base::BuildTwoArgumentCall(node);
    // The same steps for two arguments: in g(a, b) the proxy becomes the combining function, and
    // the names are added in the order g, a, b.
    auto proxy = std::make_unique<CBinaryFunctionProxy>();
    m_target->AddBinaryFunctionParameter(std::string(node.GetText()).c_str(), proxy.get());
    return this->BuildBinaryOperation(node, proxy.release());
}

// The template bodies are defined in this source file, so the types used elsewhere have to be
// instantiated here. A further result type would need its own line and its own TFormulaParts
// specialization.
template class TLocalFormulaBuilder<IConstant>;
template class TLocalFormulaBuilder<IFunction>;
template class TLocalFormulaBuilder<IBinaryFunction>;
template class TParametrizedFunctionFormulaBuilder<IConstant>;
template class TParametrizedFunctionFormulaBuilder<IFunction>;
template class TParametrizedFunctionFormulaBuilder<IBinaryFunction>;

} // namespace Velmo::Math
