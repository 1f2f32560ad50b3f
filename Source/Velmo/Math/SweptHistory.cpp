/*
 * Decides which buffer sizes and stored states the swept histories accept. Sizes are rounded to a
 * power of two, stored counts are tested before a vector grows, and the layout check judges sizes,
 * mask, index and count together.
 */
#include "Velmo/Math/SweptHistory.h"

#include <cstdio>

#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Math::Detail {

int RoundSweptCapacity(unsigned capacity)
{
    // Besides capping the size, this return keeps the doubling below from overflowing. A capacity
    // of 5 goes 2, 4, 8; 0 stays at 2.
    if (capacity >= static_cast<unsigned>(kMaxSweptCapacity))
        return kMaxSweptCapacity;
    int rounded = 2;
    while (static_cast<unsigned>(rounded) < capacity)
        rounded <<= 1;
    return rounded;
}

bool IsValidSweptLayout(int valuesSize, int timesSize, int mask, int currentIndex, int pointsCount)
{
    // A power of two minus one shares no bits with its successor: 7 & 8 is 0, but 6 & 7 is 6 and
    // is refused. The range tests come first so that mask + 1 cannot overflow.
    if (mask < 1 || mask >= kMaxSweptCapacity || (mask & (mask + 1)) != 0)
        return false;
    const int capacity = mask + 1;
    if (valuesSize != capacity || timesSize != capacity)
        return false;
    if (pointsCount < 0 || pointsCount > capacity || currentIndex < -1 || currentIndex > mask)
        return false;
    return (currentIndex == -1) == (pointsCount == 0);
}

void LogInvalidSweptLayout(const char* className)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "refused stored %s history (inconsistent sizes, mask or indexes); emptied\n", className);
}

bool CSweptDoublesReader::DeSerialize(const Serialization::IReadDataStream& stream)
{
    Serialization::Detail::CItemNames names(m_prefix);
    std::int32_t count = 0;
    if (stream.ReadInt(names.Count(), &count))
    {
        if (!Serialization::Detail::CheckStoredCount(m_prefix, count))
        {
            m_refused = true;
            return false;
        }
        // Probing the last item first keeps a false count from growing the vector. A partial
        // stream may leave items out, so it is not probed.
        if (count > m_vector.GetSize() && !stream.IsPartial() &&
            !Serialization::Detail::HasItem<double>(stream, names.Item(count - 1)))
        {
            Serialization::Detail::LogMissingItems(m_prefix, count);
            m_refused = true;
            return false;
        }
    }
    return Serialization::TDynamicVectorDeSerializer<CSweptDoubles>(m_vector, m_prefix).DeSerialize(stream);
}

bool ReadSweptKey(const Serialization::IReadDataStream& stream, const char* name, int& value)
{
    if (stream.ReadInt(name, &value))
        return true;
    if (!stream.IsPartial())
        value = 0;
    return false;
}

bool ReadSweptKey(const Serialization::IReadDataStream& stream, const char* name, double& value)
{
    if (stream.ReadDouble(name, &value))
        return true;
    if (!stream.IsPartial())
        value = 0.0;
    return false;
}

} // namespace Velmo::Math::Detail
