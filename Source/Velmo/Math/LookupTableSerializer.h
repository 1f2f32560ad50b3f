#pragma once

// Stored record of a lookup table: "min" and "max" (float or double after the table's value
// type), "valuesCount" (int) and "values" (the N samples without guards, little-endian IEEE
// 754, N * sizeof(T) bytes).

#include <cmath>
#include <cstdint>
#include <memory>

#include "Velmo/Math/LookupTable.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization
{

// Largest sample count a stored table record may hold.
inline constexpr std::int32_t kMaxStoredLookupTableCount = 1 << 24;

namespace Detail
{
inline bool WriteTableNumber(IWriteDataStream& stream, const char* name, const float& value)
{
    return stream.WriteFloat(name, value);
}
inline bool WriteTableNumber(IWriteDataStream& stream, const char* name, const double& value)
{
    return stream.WriteDouble(name, value);
}
inline bool ReadTableNumber(const IReadDataStream& stream, const char* name, float& value)
{
    return stream.ReadFloat(name, &value);
}
inline bool ReadTableNumber(const IReadDataStream& stream, const char* name, double& value)
{
    return stream.ReadDouble(name, &value);
}
// Log line for a refused table record.
void LogRefusedTable(const char* reason, std::int64_t count);
} // namespace Detail

// Writes one table's record. Lives for one write; the table is not owned.
template <class Table>
class TLookupTableSerializer : public virtual ISerialize
{
public:
    explicit TLookupTableSerializer(const Table& table) : m_table(table) {}

    // All four values are written; true when every write succeeded.
    bool Serialize(IWriteDataStream& stream) const override
    {
        using T = typename Table::ValueType;
        const std::int32_t count = m_table.GetCount();
        const T* samples = count > 0 ? m_table.GetData() + Table::LeadingGuards : nullptr;
        bool written = Detail::WriteTableNumber(stream, "min", m_table.GetMin());
        written &= Detail::WriteTableNumber(stream, "max", m_table.GetMax());
        written &= stream.WriteInt("valuesCount", count);
        written &= stream.WriteBinary("values", samples, std::uint64_t(count) * sizeof(T));
        return written;
    }

private:
    const Table& m_table;
};

// Reads one table's record. Lives for one read; the table is not owned.
//
// A missing "min" or "max" keeps the current end on a partial stream and sets it to 0
// otherwise; a missing "valuesCount" keeps the count on a partial stream and empties the
// table otherwise. The result is true when "min", "max" and "values" were read, or the
// stream is partial.
//
// The record is outside input and is refused as a whole (false, a log line, the table left
// as it was) when its count is negative or above kMaxStoredLookupTableCount, when an end is
// not finite or the range gives no finite scale, when "values" does not hold exactly the
// count's samples, or when the count grows the table without "values" to fill it. So a read
// allocates no more than the stream holds.
template <class Table>
class TLookupTableDeSerializer : public virtual IDeSerialize
{
public:
    explicit TLookupTableDeSerializer(Table& table) : m_table(table) {}

    bool DeSerialize(const IReadDataStream& stream) override
    {
        using T = typename Table::ValueType;
        const bool partial = stream.IsPartial();

        T min = m_table.GetMin();
        const bool minRead = Detail::ReadTableNumber(stream, "min", min);
        if (!minRead && !partial)
            min = T(0);
        T max = m_table.GetMax();
        const bool maxRead = Detail::ReadTableNumber(stream, "max", max);
        if (!maxRead && !partial)
            max = T(0);
        std::int32_t count = m_table.GetCount();
        if (!stream.ReadInt("valuesCount", &count) && !partial)
            count = 0;

        void* block = nullptr;
        std::uint64_t size = 0;
        const bool valuesRead = stream.ReadBinary("values", &block, &size);
        const std::unique_ptr<char[]> owned(static_cast<char*>(block));

        const char* problem = nullptr;
        if (count < 0 || count > kMaxStoredLookupTableCount)
            problem = "sample count out of range";
        else if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(max - min) ||
                 (max != min && !std::isfinite(T(count - 1) / (max - min))))
            problem = "range not finite";
        else if (valuesRead && size != std::uint64_t(count) * sizeof(T))
            problem = "values do not match the sample count";
        else if (!valuesRead && count > m_table.GetCount())
            problem = "sample count grows without values";
        if (problem != nullptr)
        {
            Detail::LogRefusedTable(problem, count);
            return false;
        }

        m_table.SetMin(min);
        m_table.SetMax(max);
        m_table.SetCount(count);
        if (valuesRead)
            m_table.SetValues(reinterpret_cast<const T*>(owned.get()), count);
        return (minRead && maxRead && valuesRead) || partial;
    }

private:
    Table& m_table;
};

extern template class TLookupTableSerializer<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
extern template class TLookupTableDeSerializer<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
extern template class TLookupTableSerializer<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
extern template class TLookupTableDeSerializer<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
extern template class TLookupTableSerializer<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
extern template class TLookupTableDeSerializer<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
extern template class TLookupTableSerializer<Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>>;
extern template class TLookupTableDeSerializer<Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>>;
extern template class TLookupTableSerializer<Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>>;
extern template class TLookupTableDeSerializer<Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>>;
extern template class TLookupTableSerializer<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;
extern template class TLookupTableDeSerializer<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;

} // namespace Velmo::Serialization
