#pragma once

#include "Velmo/Math/BinaryFunction.h"

namespace Velmo::Math {

// The function of two variables that gives the same value everywhere; stored as "value".
// Made by its factory with the value 0.0. Copyable; not thread-safe against SetValue or
// DeSerialize.
class CConstantBinaryFunction : public IBinaryFunction
{
public:
    static constexpr char ClassId[] = "{D21815E0-885C-4996-B493-90E08E953055}";

    explicit CConstantBinaryFunction(double value = 0.0) : m_value(value) {}
    CConstantBinaryFunction(const CConstantBinaryFunction& other) = default;

    void SetValue(double value) { m_value = value; }

    double Evaluate(double x, double y) const override { return m_value; }
    IBinaryFunction* Clone() const override;
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A missing "value" keeps the current value on a partial stream; on a full stream it
    // resets the value to 0.0 and fails.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    double m_value;
};

} // namespace Velmo::Math
