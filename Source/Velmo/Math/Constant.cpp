/*
 * Stores and reloads a single number under the key "value", with CConstant handing its own field
 * to two helpers in Detail. The constant functions of one and two variables use the same helpers,
 * so a change to the key or to the missing-value rule changes the stored form of all three
 * classes.
 */
#include "Velmo/Math/Constant.h"

#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math {

IConstant* CConstant::Clone() const
{
    return new CConstant(*this);
}

bool CConstant::Serialize(Serialization::IWriteDataStream& stream) const
{
    return Detail::WriteConstantValue(stream, m_value);
}

bool CConstant::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return Detail::ReadConstantValue(stream, m_value);
}

namespace Detail {

bool ReadConstantValue(const Serialization::IReadDataStream& stream, double& value)
{
    // Reading into a local keeps the caller's value untouched until the read is known to have
    // succeeded.
    double read = 0.0;
    if (stream.ReadDouble("value", &read))
    {
        value = read;
        return true;
    }
    if (stream.IsPartial())
        return true;
    value = 0.0;
    return false;
}

bool WriteConstantValue(Serialization::IWriteDataStream& stream, double value)
{
    return stream.WriteDouble("value", value);
}

} // namespace Detail

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CConstant, Velmo::Math::IConstant>;
