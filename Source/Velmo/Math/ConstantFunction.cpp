/*
 * Clones and stores the constant function of one variable, leaving the key and the handling of a
 * missing value to the helpers that the other constant classes use.
 */
#include "Velmo/Math/ConstantFunction.h"

#include "Velmo/Math/Constant.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Math {

IFunction* CConstantFunction::Clone() const
{
    return new CConstantFunction(*this);
}

bool CConstantFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    return Detail::WriteConstantValue(stream, m_value);
}

bool CConstantFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return Detail::ReadConstantValue(stream, m_value);
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CConstantFunction, Velmo::Math::IFunction>;
