#pragma once

#include "Velmo/Math/Function.h"

namespace Velmo::Math {

// The function of one variable that gives the same value everywhere; stored as "value".
// Made by its factory with the value 0.0. Copyable; not thread-safe against SetValue or
// DeSerialize.
class CConstantFunction : public IFunction
{
public:
    static constexpr char ClassId[] = "{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}";

    explicit CConstantFunction(double value = 0.0) : m_value(value) {}
    CConstantFunction(const CConstantFunction& other) = default;

    void SetValue(double value) { m_value = value; }

    double Evaluate(double x) const override { return m_value; }
    IFunction* Clone() const override;
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A missing "value" keeps the current value on a partial stream; on a full stream it
    // resets the value to 0.0 and fails.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    double m_value;
};

} // namespace Velmo::Math
