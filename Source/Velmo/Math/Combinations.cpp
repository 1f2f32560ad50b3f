/*
 * Evaluates combinations of two constants, one-variable functions or two-variable functions: both
 * members are evaluated on the same arguments and their results go to the combining function. The
 * default constructors differ in ownership: the constants own fresh objects, the other two borrow
 * shared ones.
 */
#include "Velmo/Math/Combinations.h"

#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Math {

template class TNFunctionsCombination<IConstant>;
template class TNFunctionsCombination<IFunction>;
template class TNFunctionsCombination<IBinaryFunction>;

// Ownership 1 covers all three members, so the Average is cloned; the shared instance must not be
// owned by one combination.
CConstantsCombination::CConstantsCombination()
    : TNFunctionsCombination(new CConstant(0.0), new CConstant(0.0), Detail::SharedAverage()->Clone(), 1)
{
}

double CConstantsCombination::GetValue() const
{
    const double first = m_func1->GetValue();
    const double second = m_func2->GetValue();
    // The order matters when the combining function is not symmetric.
    return m_combineFunction->Evaluate(first, second);
}

IConstant* CConstantsCombination::CreateDefaultFunction() const
{
    return new CConstant(0.0);
}

// Passing Identity twice works because ownership 0 leaves both pointers borrowed.
CFunctionsCombination::CFunctionsCombination()
    : TNFunctionsCombination(Detail::SharedIdentity(), Detail::SharedIdentity(), Detail::SharedAverage(), 0)
{
}

double CFunctionsCombination::Evaluate(double x) const
{
    const double first = m_func1->Evaluate(x);
    const double second = m_func2->Evaluate(x);
    return m_combineFunction->Evaluate(first, second);
}

IFunction* CFunctionsCombination::CreateDefaultFunction() const
{
    return Detail::SharedIdentity()->Clone();
}

// Shared Average serves as members and combiner alike: (2, 6) gives Average(Average(2, 6),
// Average(2, 6)).
CBinaryFunctionsCombination::CBinaryFunctionsCombination()
    : TNFunctionsCombination(Detail::SharedAverage(), Detail::SharedAverage(), Detail::SharedAverage(), 0)
{
}

double CBinaryFunctionsCombination::Evaluate(double x, double y) const
{
    const double first = m_func1->Evaluate(x, y);
    const double second = m_func2->Evaluate(x, y);
    return m_combineFunction->Evaluate(first, second);
}

IBinaryFunction* CBinaryFunctionsCombination::CreateDefaultFunction() const
{
    // Returns a copy, so the caller never receives the shared instance itself.
    return Detail::SharedAverage()->Clone();
}

} // namespace Velmo::Math

// Explicit instantiations must stand in a namespace enclosing their template, hence outside
// Velmo::Math.
template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CConstantsCombination, Velmo::Math::IConstant>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CFunctionsCombination, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CBinaryFunctionsCombination, Velmo::Math::IBinaryFunction>;
