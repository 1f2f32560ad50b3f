#pragma once

// Ring-buffer arithmetic shared by the swept histories (CSweptValues, CSweptCurvesFunction):
// capacity rounding, the reading and validation of stored layouts, and the time search of
// evaluation.

#include <cmath>

#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/ReadDataStream.h"

namespace Velmo::Math::Detail {

using CSweptDoubles = Core::TDynamicVector<double, Core::CStepGrowthStrategy, Core::TMemoryCopier>;

// Largest history a swept object holds, and accepts from a stream.
inline constexpr int kMaxSweptCapacity = 1 << 20;

// The smallest power of two of at least 2 that holds `capacity` points, at most
// kMaxSweptCapacity.
int RoundSweptCapacity(unsigned capacity);

// True for a stored layout that evaluation and AddPoint can index safely: equal vector
// sizes of mask + 1, a power of two from 2 to kMaxSweptCapacity, a point count within the
// capacity and a newest slot inside the buffer (-1 exactly when there are no points).
bool IsValidSweptLayout(int valuesSize, int timesSize, int mask, int currentIndex, int pointsCount);
// Log line for a stored history refused by IsValidSweptLayout.
void LogInvalidSweptLayout(const char* className);

// Reads a run of doubles ("<prefix>Count", then "<prefix>0", ...) resizing the vector to the
// stored count. A count refused as corrupt (negative, above the cap, or beyond the items of
// a complete stream) leaves the vector unchanged and is remembered, so that even a partial
// read reports the failure.
class CSweptDoublesReader : public Serialization::IDeSerialize
{
public:
    CSweptDoublesReader(CSweptDoubles& vector, const char* prefix) : m_vector(vector), m_prefix(prefix) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    bool IsRefused() const { return m_refused; }

private:
    CSweptDoubles& m_vector;
    const char* m_prefix;
    bool m_refused = false;
};

// Reads one scalar key: a missing key keeps `value` on a partial stream and resets it to 0
// on a complete one. True when the key was read.
bool ReadSweptKey(const Serialization::IReadDataStream& stream, const char* name, int& value);
bool ReadSweptKey(const Serialization::IReadDataStream& stream, const char* name, double& value);

// Time search of evaluation at offset x < 0 with at least two points. Sets `t` to the time
// looked for and returns the (unmasked) slot i with times[i] <= t < times[i + 1], or
// currentIndex - pointsCount when t lies before the oldest point. pointsPerSecond only
// chooses the starting slot; the start is clamped to the window in floating point so that
// no stored rate can make it overflow.
inline int FindSweptSegment(const double* times, int currentIndex, int pointsCount, int mask, double pointsPerSecond,
                            double x, double& t)
{
    const int newest = currentIndex;
    const int beforeOldest = newest - pointsCount;
    t = times[newest & mask] + x;
    const double start = newest + std::trunc(x * pointsPerSecond + 0.5);
    int i = newest;
    if (!(start >= beforeOldest + 1))
        i = beforeOldest + 1;
    else if (start < newest)
        i = static_cast<int>(start);
    while (i < newest - 1 && t > times[i & mask])
        ++i;
    while (i > beforeOldest && !(t >= times[i & mask]))
        --i;
    return i;
}

inline double InterpolateSwept(double t, double timeA, double timeB, double a, double b)
{
    return (t - timeA) / (timeB - timeA) * (b - a) + a;
}

} // namespace Velmo::Math::Detail
