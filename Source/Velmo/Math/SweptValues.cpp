/*
 * Keeps timed numbers in a ring buffer and evaluates them as a function of the time before the
 * newest one. Values and times share slot numbers, which m_mask wraps, and the counters tell which
 * slots are in use. Reset or a valid DeSerialize supplies the capacity that AddPoint needs. From
 * the second point on, AddPoint also refreshes the average rate from which Evaluate's search takes
 * its starting slot.
 */
#include "Velmo/Math/SweptValues.h"

#include <algorithm>

#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math {

void CSweptValues::Reset(unsigned capacity)
{
    const int size = Detail::RoundSweptCapacity(capacity);
    m_values.SetSize(size, true);
    m_times.SetSize(size, true);
    std::fill(m_values.data, m_values.data + size, 0.0);
    std::fill(m_times.data, m_times.data + size, 0.0);
    m_pointsCount = 0;
    m_mask = size - 1;
    // -1 marks that no slot is the newest, so the first AddPoint skips the time check and lands on
    // (-1 + 1) & mask = 0.
    m_currentIndex = -1;
}

bool CSweptValues::AddPoint(double time, double value)
{
    if (m_values.GetSize() == 0)
        return false;
    // Times must strictly increase: the search relies on their order and interpolation divides by
    // their difference. The negated test also refuses NaN once a point is stored.
    if (m_currentIndex != -1 && !(time > m_times[m_currentIndex & m_mask]))
        return false;
    m_pointsCount = std::min(m_pointsCount + 1, m_mask + 1);
    m_currentIndex = (m_currentIndex + 1) & m_mask;
    m_values[m_currentIndex] = value;
    m_times[m_currentIndex] = time;
    // The rate counts intervals, not points: times 1.0, 1.5 and 2.0 give (3 - 1) / (2.0 - 1.0) =
    // 2. The masked index is the oldest slot, here (2 - 3 + 1) = 0.
    if (m_pointsCount > 1)
        m_pointsPerSecond =
            (m_pointsCount - 1) / (time - m_times[(m_currentIndex - m_pointsCount + 1) & m_mask]);
    return true;
}

double CSweptValues::Evaluate(double x) const
{
    if (m_pointsCount == 0)
        return m_defaultValue;
    if (x >= 0.0)
        return m_values[m_currentIndex & m_mask];
    if (m_pointsCount == 1)
        return m_defaultValue;
    double t = 0.0;
    const int i =
        Detail::FindSweptSegment(m_times.data, m_currentIndex, m_pointsCount, m_mask, m_pointsPerSecond, x, t);
    if (i == m_currentIndex - m_pointsCount)
        return m_defaultValue;
    const int a = i & m_mask;
    const int b = (i + 1) & m_mask;
    // With 20 stored at time 2.0 as the newest point and 10 at 1.0, x = -0.25 looks for t = 1.75
    // and gives 0.75 * (20 - 10) + 10 = 17.5.
    return Detail::InterpolateSwept(t, m_times[a], m_times[b], m_values[a], m_values[b]);
}

bool CSweptValues::Serialize(Serialization::IWriteDataStream& stream) const
{
    using CDoublesWriter = Serialization::TVectorSerializer<Detail::CSweptDoubles>;
    bool written = stream.WriteInt("version", 1);
    // The flag stands on the right of && so that the remaining keys are still written after one
    // fails; DeSerialize combines its reads the same way.
    written = stream.WriteObject("values", CDoublesWriter(m_values, "value")) && written;
    written = stream.WriteObject("times", CDoublesWriter(m_times, "time")) && written;
    written = stream.WriteInt("currentIndex", m_currentIndex) && written;
    written = stream.WriteInt("mask", m_mask) && written;
    written = stream.WriteInt("pointsCount", m_pointsCount) && written;
    written = stream.WriteDouble("duration", m_duration) && written;
    written = stream.WriteDouble("pointsPerSecond", m_pointsPerSecond) && written;
    written = stream.WriteDouble("defaultValue", m_defaultValue) && written;
    return written;
}

bool CSweptValues::DeSerialize(const Serialization::IReadDataStream& stream)
{
    std::int32_t version = 0;
    bool complete = stream.ReadInt("version", &version);
    Detail::CSweptDoublesReader valuesReader(m_values, "value");
    complete = stream.ReadObject("values", valuesReader) && complete;
    Detail::CSweptDoublesReader timesReader(m_times, "time");
    complete = stream.ReadObject("times", timesReader) && complete;
    complete = Detail::ReadSweptKey(stream, "currentIndex", m_currentIndex) && complete;
    complete = Detail::ReadSweptKey(stream, "mask", m_mask) && complete;
    complete = Detail::ReadSweptKey(stream, "pointsCount", m_pointsCount) && complete;
    complete = Detail::ReadSweptKey(stream, "duration", m_duration) && complete;
    complete = Detail::ReadSweptKey(stream, "pointsPerSecond", m_pointsPerSecond) && complete;
    complete = Detail::ReadSweptKey(stream, "defaultValue", m_defaultValue) && complete;

    if (!Detail::IsValidSweptLayout(m_values.GetSize(), m_times.GetSize(), m_mask, m_currentIndex,
                                    m_pointsCount))
    {
        Detail::LogInvalidSweptLayout("swept values");
        MakeEmpty();
        complete = false;
    }
    // A corrupt stored count fails the read even on a partial stream.
    return (complete || stream.IsPartial()) && !valuesReader.IsRefused() && !timesReader.IsRefused();
}

// With a point count of 0, Evaluate returns the default, here put back to 0, and AddPoint refuses
// points until Reset gives a capacity again.
void CSweptValues::MakeEmpty()
{
    m_values.SetSize(0, true);
    m_times.SetSize(0, true);
    m_currentIndex = 0;
    m_mask = 0;
    m_pointsCount = 0;
    m_defaultValue = 0.0;
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CSweptValues, Velmo::Math::IFunction>;
