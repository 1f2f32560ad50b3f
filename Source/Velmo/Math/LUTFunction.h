#pragma once

#include "Velmo/Math/Function.h"
#include "Velmo/Math/LookupTable.h"
#include "Velmo/Math/LookupTableSerializer.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math
{

namespace Detail
{
// Class id of TLUTFunction over each table type it is offered for.
template <class Table>
struct TLUTFunctionClassId;

template <>
struct TLUTFunctionClassId<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>
{
    static constexpr char Value[] = "{231C870E-FE12-41c6-8C0D-922CA68AD4F4}";
};
template <>
struct TLUTFunctionClassId<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>
{
    static constexpr char Value[] = "{1AB22102-22F5-45b9-BDAF-54B85C61968F}";
};
template <>
struct TLUTFunctionClassId<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>
{
    static constexpr char Value[] = "{CBE364D9-829B-4dd4-91B0-69DE39D28923}";
};
template <>
struct TLUTFunctionClassId<Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>>
{
    static constexpr char Value[] = "{D568469B-FBD0-41d4-AAF7-B66CA0F5B62A}";
};
template <>
struct TLUTFunctionClassId<Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>>
{
    static constexpr char Value[] = "{0DC93898-2AE9-4dea-B435-A1E7D2862B8E}";
};
template <>
struct TLUTFunctionClassId<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>
{
    static constexpr char Value[] = "{629B2D7F-DC01-4b8f-807A-404F3C396155}";
};
} // namespace Detail

// A curve whose values come from a lookup table over a finite range, clamped at both ends.
// Stored as "table" (the table's record). Made by its factory with an empty table over
// [0, 0], which evaluates to 0.
//
// Threads: as the table's (see LookupTable.h): evaluation only reads; reading a record and
// changing the table must not overlap an evaluation. Copyable (deep).
template <class Table>
class TLUTFunction : public virtual IFunction
{
public:
    using TableType = Table;
    using ValueType = typename Table::ValueType;

    static constexpr const char* ClassId = Detail::TLUTFunctionClassId<Table>::Value;

    TLUTFunction() = default;
    // As the table's constructor: `count` samples of `f` (or zeros) over [min, max].
    TLUTFunction(int count, typename Table::SampledFunction f, ValueType min, ValueType max)
        : m_table(count, f, min, max)
    {
    }
    // A function over a copy of `table`.
    explicit TLUTFunction(const Table& table) : m_table(table) {}
    TLUTFunction(const TLUTFunction& other) = default;
    TLUTFunction& operator=(const TLUTFunction& other) = default;

    Table& GetTable() { return m_table; }
    const Table& GetTable() const { return m_table; }

    double Evaluate(double x) const override { return double(m_table.Evaluate(ValueType(x))); }
    IFunction* Clone() const override { return new TLUTFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteObject("table", Serialization::TLookupTableSerializer<Table>(m_table));
    }

    // The table record's read (see TLookupTableDeSerializer); false when "table" is missing.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        Serialization::TLookupTableDeSerializer<Table> reader(m_table);
        return stream.ReadObject("table", reader);
    }

protected:
    Table m_table;
};

extern template class TLUTFunction<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
extern template class TLUTFunction<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
extern template class TLUTFunction<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
extern template class TLUTFunction<Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>>;
extern template class TLUTFunction<Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>>;
extern template class TLUTFunction<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;

} // namespace Velmo::Math
