#pragma once

// Interpolation rules of TLookupTable. Each rule fixes how many guard entries surround the N
// samples in the table's storage (sample i is stored at index LeadingGuards + i) and reads a
// value at a fractional position 0 <= position <= N - 1. The guards repeat the end samples,
// so that the rule reads inside the storage at the last sample without a bounds test.
// Stateless; the two type arguments are the table's value type.

namespace Velmo::Core
{

// The sample nearest to the position; halves round upward.
template <class T, class U>
struct TNearestInterpolator
{
    static constexpr int LeadingGuards = 0;
    static constexpr int TrailingGuards = 0;

    static T Interpolate(const T* storage, T position) { return storage[int(position + T(0.5))]; }
};

// Straight line between the two samples around the position; one trailing guard.
template <class T, class U>
struct TLinearInterpolator
{
    static constexpr int LeadingGuards = 0;
    static constexpr int TrailingGuards = 1;

    static T Interpolate(const T* storage, T position)
    {
        const int k = int(position);
        const T y = storage[k];
        return (storage[k + 1] - y) * (position - T(k)) + y;
    }
};

// Cubic between the two samples around the position whose slopes at those samples are the
// harmonic means of the neighbouring differences (zero at local extremes), so the curve never
// overshoots the data. One leading and two trailing guards make the slope zero at both ends.
template <class T, class U>
struct TConstrainedSplineInterpolator
{
    static constexpr int LeadingGuards = 1;
    static constexpr int TrailingGuards = 2;

    static T Interpolate(const T* storage, T position)
    {
        const T b = position + T(1);
        const int k = int(b);
        return Kernel(storage[k - 1], storage[k], storage[k + 1], storage[k + 2], b - T(k));
    }

    // Value at 0 <= t < 1 between y1 and y2, with y0 and y3 their outer neighbours. The
    // operations and their order are part of the stored curves' look: keep them in T.
    static T Kernel(T y0, T y1, T y2, T y3, T t)
    {
        const T twoThirds = T(2) / T(3);
        const T three = T(3);
        const T d = y2 - y1;
        T h = (y3 - y2) * d;
        if (h > T(0))
            h = h * twoThirds / (y3 - y1);
        else
            h = T(0);
        T m = (y1 - y0) * d;
        if (m > T(0))
            m = m * twoThirds / (y2 - y0);
        else
            m = T(0);
        const T o = d - (m + m + h);
        const T r = (h + h + m - d) - o;
        return ((d - three * o) - r) * t + (r * t + three * o) * t * t + y1;
    }
};

} // namespace Velmo::Core
