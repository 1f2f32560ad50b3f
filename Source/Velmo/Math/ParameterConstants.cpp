/*
 * Stores and restores the atomic value of the three parameter constants in the same form for each.
 * Writing takes one snapshot of the value; reading works on a local copy, so evaluation never sees
 * an intermediate state.
 */
#include "Velmo/Math/ParameterConstants.h"

namespace Velmo::Math {

namespace {

// Reads with the plain classes' rules, then publishes the result in one store.
bool ReadInto(const Serialization::IReadDataStream& stream, std::atomic<double>& parameter)
{
    // The current value is the starting point for the read, and the outcome is stored even when
    // the read reports failure.
    double value = parameter.load(std::memory_order_relaxed);
    const bool read = Detail::ReadConstantValue(stream, value);
    parameter.store(value, std::memory_order_relaxed);
    return read;
}

} // namespace

bool CParameterConstant::Serialize(Serialization::IWriteDataStream& stream) const
{
    return Detail::WriteConstantValue(stream, GetValue());
}

bool CParameterConstant::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadInto(stream, m_parameter);
}

bool CParameterConstantFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    // The argument is ignored by Evaluate; 0.0 merely fetches the parameter.
    return Detail::WriteConstantValue(stream, Evaluate(0.0));
}

bool CParameterConstantFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadInto(stream, m_parameter);
}

bool CParameterConstantBinaryFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    return Detail::WriteConstantValue(stream, Evaluate(0.0, 0.0));
}

bool CParameterConstantBinaryFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadInto(stream, m_parameter);
}

} // namespace Velmo::Math
