/*
 * Gives the constant function of two variables its copying and storage. The number goes through
 * the same helpers as CConstant, so both share the "value" key and the rule for a missing one.
 */
#include "Velmo/Math/ConstantBinaryFunction.h"

#include "Velmo/Math/Constant.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Math {

IBinaryFunction* CConstantBinaryFunction::Clone() const
{
    return new CConstantBinaryFunction(*this);
}

bool CConstantBinaryFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    return Detail::WriteConstantValue(stream, m_value);
}

bool CConstantBinaryFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return Detail::ReadConstantValue(stream, m_value);
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CConstantBinaryFunction, Velmo::Math::IBinaryFunction>;
