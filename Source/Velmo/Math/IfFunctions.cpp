/*
 * Evaluates the if-functions for constants and for functions of one and two arguments, on top of
 * the storage and ownership code in TIfFunction. The default constructors borrow shared objects,
 * while CreateDefaultPart returns new ones that DeSerialize takes over.
 */
#include "Velmo/Math/IfFunctions.h"

#include "Velmo/Math/DefaultMembers.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Math {

template class TIfFunction<IConstant>;
template class TIfFunction<IFunction>;
template class TIfFunction<IBinaryFunction>;

namespace {

// The factory's default parts of CConstantsIf: lives for the whole process and is never
// owned, like the library's shared functions.
IConstant* SharedZero()
{
    // Built on the first call, so a CConstantsIf made during static initialisation elsewhere still
    // finds it constructed.
    static CConstant zero(0.0);
    return &zero;
}

} // namespace

// One object can fill all three roles only because ownership is 0; with 1 the destructor would
// delete it three times.
CConstantsIf::CConstantsIf() : TIfFunction(SharedZero(), SharedZero(), SharedZero(), 0) {}

double CConstantsIf::GetValue() const
{
    // A condition of -0.5 picks the then-part, NaN the else-part.
    const IConstant& part = FunctionsLibrary::Detail::IsTrue(m_condition->GetValue()) ? *m_then : *m_else;
    return part.GetValue();
}

IConstant* CConstantsIf::CreateDefaultPart() const
{
    return new CConstant(0.0);
}

CFunctionsIf::CFunctionsIf()
    : TIfFunction(Detail::SharedIdentity(), Detail::SharedIdentity(), Detail::SharedIdentity(), 0)
{
}

double CFunctionsIf::Evaluate(double x) const
{
    const IFunction& part = FunctionsLibrary::Detail::IsTrue(m_condition->Evaluate(x)) ? *m_then : *m_else;
    return part.Evaluate(x);
}

IFunction* CFunctionsIf::CreateDefaultPart() const
{
    // Has to be a new object: DeSerialize ends with m_owned at 1, so the destructor would
    // otherwise delete the shared Identity.
    return Detail::SharedIdentity()->Clone();
}

CBinaryFunctionsIf::CBinaryFunctionsIf()
    : TIfFunction(Detail::SharedAverage(), Detail::SharedAverage(), Detail::SharedAverage(), 0)
{
}

double CBinaryFunctionsIf::Evaluate(double x, double y) const
{
    // With the three default Averages, x = 1 and y = -1 make the condition 0, so the else-part is
    // evaluated.
    const IBinaryFunction& part = FunctionsLibrary::Detail::IsTrue(m_condition->Evaluate(x, y)) ? *m_then : *m_else;
    return part.Evaluate(x, y);
}

IBinaryFunction* CBinaryFunctionsIf::CreateDefaultPart() const
{
    return Detail::SharedAverage()->Clone();
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CConstantsIf, Velmo::Math::IConstant>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CFunctionsIf, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CBinaryFunctionsIf, Velmo::Math::IBinaryFunction>;
