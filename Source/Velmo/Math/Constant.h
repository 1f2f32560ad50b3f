#pragma once

#include "Velmo/Serialization/TypeSerializable.h"

namespace Velmo::Math {

// A constant value that can be cloned, stored and created back from its class id through
// the object factory registry.
class IConstant : public virtual Serialization::ITypeSerializable
{
public:
    static constexpr char InterfaceId[] = "{EAD44198-7EE3-4880-BC12-476597EF40AA}";
    static constexpr char InterfaceName[] = "IConstant";

    virtual double GetValue() const = 0;
    // A copy of the same concrete class, owned by the caller.
    virtual IConstant* Clone() const = 0;
};

// A stored constant; its stored content is its value under "value". Made by its factory with
// the value 0.0. Copyable; not thread-safe against SetValue or DeSerialize.
class CConstant : public IConstant
{
public:
    static constexpr char ClassId[] = "{8794ACBA-1CC8-4ab8-902F-3A2C352E66CE}";

    explicit CConstant(double value = 0.0) : m_value(value) {}
    CConstant(const CConstant& other) = default;

    void SetValue(double value) { m_value = value; }

    double GetValue() const override { return m_value; }
    IConstant* Clone() const override;
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A missing "value" keeps the current value on a partial stream; on a full stream it
    // resets the value to 0.0 and fails.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    double m_value;
};

namespace Detail {
// Reads the "value" of a constant class into `value` with the rules of CConstant::DeSerialize.
bool ReadConstantValue(const Serialization::IReadDataStream& stream, double& value);
bool WriteConstantValue(Serialization::IWriteDataStream& stream, double value);
} // namespace Detail

} // namespace Velmo::Math
