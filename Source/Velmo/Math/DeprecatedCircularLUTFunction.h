#pragma once

#include "Velmo/Math/LUTFunction.h"

namespace Velmo::Math
{

namespace Detail
{
// Class id of TDeprecatedCircularLUTFunction over the one table type it is offered for.
template <class Table>
struct TDeprecatedCircularLUTFunctionClassId;

template <>
struct TDeprecatedCircularLUTFunctionClassId<
    Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>
{
    static constexpr char Value[] = "{C2D27847-1FD3-461e-9E92-922EAE3D07E2}";
};
} // namespace Detail

// The older circular curve, kept so that curves stored under its class id still load and
// evaluate as before: the argument is shifted by offsetValue (argument units) and, when it
// passes max, wrapped once by the range width; arguments below min are not wrapped. Stored as
// "table" and "offsetValue" (float); a read with either missing fails.
//
// Threads and copies as TLUTFunction.
template <class Table>
class TDeprecatedCircularLUTFunction : public TLUTFunction<Table>
{
public:
    using ValueType = typename Table::ValueType;

    static constexpr const char* ClassId = Detail::TDeprecatedCircularLUTFunctionClassId<Table>::Value;

    TDeprecatedCircularLUTFunction() = default;
    TDeprecatedCircularLUTFunction(int count, typename Table::SampledFunction f, ValueType min, ValueType max)
        : TLUTFunction<Table>(count, f, min, max)
    {
    }
    TDeprecatedCircularLUTFunction(const TDeprecatedCircularLUTFunction& other) = default;
    TDeprecatedCircularLUTFunction& operator=(const TDeprecatedCircularLUTFunction& other) = default;

    double Evaluate(double x) const override
    {
        const Table& table = this->m_table;
        ValueType v = ValueType(x) + m_offsetValue;
        if (v > table.GetMax())
            v = v - (table.GetMax() - table.GetMin());
        return double(table.Evaluate(v));
    }

    IFunction* Clone() const override { return new TDeprecatedCircularLUTFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        bool written = TLUTFunction<Table>::Serialize(stream);
        written &= stream.WriteFloat("offsetValue", m_offsetValue);
        return written;
    }

    // Reads "table", then "offsetValue" (kept when missing); true when both were read.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        bool read = TLUTFunction<Table>::DeSerialize(stream);
        read &= stream.ReadFloat("offsetValue", &m_offsetValue);
        return read;
    }

private:
    float m_offsetValue = 0.0f;
};

extern template class TDeprecatedCircularLUTFunction<
    Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;

} // namespace Velmo::Math
