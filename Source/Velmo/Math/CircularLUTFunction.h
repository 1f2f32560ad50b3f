#pragma once

#include <cstdint>

#include "Velmo/Core/ConstCount.h"
#include "Velmo/Core/Count.h"
#include "Velmo/Math/LUTFunction.h"
#include "Velmo/Serialization/DeSerialize.h"

namespace Velmo::Math
{

namespace Detail
{
// Class id of TCircularLUTFunction over each table type it is offered for.
template <class Table>
struct TCircularLUTFunctionClassId;

template <>
struct TCircularLUTFunctionClassId<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>
{
    static constexpr char Value[] = "{C33C6CF6-09E7-47A3-BDEA-D6859969022E}";
};
template <>
struct TCircularLUTFunctionClassId<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>
{
    static constexpr char Value[] = "{1591F27D-516A-4D26-806D-BCAF5444EE31}";
};
template <>
struct TCircularLUTFunctionClassId<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>
{
    static constexpr char Value[] = "{AAC13163-0B6E-4a60-A1BE-257878A0B336}";
};
template <>
struct TCircularLUTFunctionClassId<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>
{
    static constexpr char Value[] = "{F659F5AF-E3E2-455d-82B7-F07A47473B31}";
};

// Passes a read on and notes whether the stream held the object at all, so that a present
// but refused child is told apart from a missing one.
class CPresenceReader : public Serialization::IDeSerialize
{
public:
    explicit CPresenceReader(Serialization::IDeSerialize& object) : m_object(object) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        m_present = true;
        return m_object.DeSerialize(stream);
    }

    bool WasPresent() const { return m_present; }

private:
    Serialization::IDeSerialize& m_object;
    bool m_present = false;
};

// Log line for a refused circular record.
void LogRefusedCircularRecord(std::int32_t count, std::int32_t tableCount, std::int32_t offset,
                              std::int32_t currentIndex, std::int32_t limit);
} // namespace Detail

// A lookup table read round a circle of count - 1 positions (the last sample and the first
// stand for the same point): the argument is clamped and mapped to a position, shifted by
// `offset` positions and wrapped once. A span of positions, from currentIndex up to limit
// (exclusive) going round the circle, is valid; elsewhere the function holds sample
// currentIndex. currentIndex equal to limit makes the whole circle valid.
//
// Stored as "function" (the record of its TLUTFunction), "offset", "currentIndex", "count"
// and "limit". A record that breaks the invariants (count equal to the table's count,
// 0 <= offset < count, 0 <= currentIndex < count, 0 <= limit <= count; all 0 for an empty
// table) is refused whole. Offset, currentIndex and limit change only through a read or
// the constructors.
//
// Threads: evaluation only reads and allocates nothing; a read, SetCount and changes of the
// table must not overlap an evaluation. Change the table's count only through SetCount.
// Copyable (deep).
template <class Table>
class TCircularLUTFunction : public virtual IFunction,
                             public virtual Containers::IConstCount,
                             public virtual Containers::ICount
{
public:
    using TableType = Table;
    using ValueType = typename Table::ValueType;

    static constexpr const char* ClassId = Detail::TCircularLUTFunctionClassId<Table>::Value;

    TCircularLUTFunction() = default;
    // As the table's constructor, with offset, currentIndex and limit 0.
    TCircularLUTFunction(int count, typename Table::SampledFunction f, ValueType min, ValueType max)
        : m_function(count, f, min, max), m_count(m_function.GetTable().GetCount())
    {
    }
    TCircularLUTFunction(const TCircularLUTFunction& other) = default;
    TCircularLUTFunction& operator=(const TCircularLUTFunction& other) = default;

    TLUTFunction<Table>& GetFunction() { return m_function; }
    const TLUTFunction<Table>& GetFunction() const { return m_function; }

    int GetCount() const override { return m_count; }

    // Resizes the table; moves currentIndex back to 0 when it falls outside the new count.
    // Offset and limit stay (positions an offset pushes past the table read its last sample).
    void SetCount(int count) override
    {
        Table& table = m_function.GetTable();
        table.SetCount(count);
        m_count = table.GetCount();
        if (m_currentIndex >= m_count)
            m_currentIndex = 0;
    }

    double Evaluate(double x) const override
    {
        using T = ValueType;
        const Table& table = m_function.GetTable();
        if (m_count <= 0)
            return 0.0;
        const T min = table.GetMin();
        const T max = table.GetMax();
        T a = T(x);
        if (a != a)
            a = min;
        const T c = a > max ? max : (min > a ? min : a);
        T position = (c - min) * table.GetScale() + T(m_offset);
        const T period = T(m_count - 1);
        if (position >= period)
            position = position - period;
        if (m_currentIndex != m_limit)
        {
            const T first = T(m_currentIndex);
            const T end = T(m_limit);
            const bool outside = m_currentIndex < m_limit ? (position >= end || position < first)
                                                          : (position < first && position >= end);
            if (outside)
                return double(table.GetSample(m_currentIndex));
        }
        return double(table.EvaluateAtPosition(position));
    }

    IFunction* Clone() const override { return new TCircularLUTFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }

    // All five writes are made; true when all succeeded.
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        bool written = stream.WriteObject("function", m_function);
        written &= stream.WriteInt("offset", m_offset);
        written &= stream.WriteInt("currentIndex", m_currentIndex);
        written &= stream.WriteInt("count", m_count);
        written &= stream.WriteInt("limit", m_limit);
        return written;
    }

    // All five values are read; a missing one keeps its current value. True when all five
    // were read, otherwise the stream's partial flag; false, keeping the object as it was,
    // when the "function" record is refused or the values read break the invariants.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        TLUTFunction<Table> function(m_function);
        std::int32_t offset = m_offset;
        std::int32_t currentIndex = m_currentIndex;
        std::int32_t count = m_count;
        std::int32_t limit = m_limit;

        Detail::CPresenceReader functionReader(function);
        const bool functionRead = stream.ReadObject("function", functionReader);
        bool allRead = functionRead;
        allRead &= stream.ReadInt("offset", &offset);
        allRead &= stream.ReadInt("currentIndex", &currentIndex);
        allRead &= stream.ReadInt("count", &count);
        allRead &= stream.ReadInt("limit", &limit);
        if (functionReader.WasPresent() && !functionRead)
            return false;

        const std::int32_t tableCount = function.GetTable().GetCount();
        const std::int32_t lastIndex = count > 0 ? count - 1 : 0;
        if (count != tableCount || offset < 0 || offset > lastIndex || currentIndex < 0 ||
            currentIndex > lastIndex || limit < 0 || limit > count)
        {
            Detail::LogRefusedCircularRecord(count, tableCount, offset, currentIndex, limit);
            return false;
        }

        m_function = function;
        m_offset = offset;
        m_currentIndex = currentIndex;
        m_count = count;
        m_limit = limit;
        return allRead || stream.IsPartial();
    }

private:
    TLUTFunction<Table> m_function;
    std::int32_t m_offset = 0;
    std::int32_t m_currentIndex = 0;
    std::int32_t m_count = 0;
    std::int32_t m_limit = 0;
};

extern template class TCircularLUTFunction<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
extern template class TCircularLUTFunction<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
extern template class TCircularLUTFunction<
    Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
extern template class TCircularLUTFunction<
    Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;

} // namespace Velmo::Math
