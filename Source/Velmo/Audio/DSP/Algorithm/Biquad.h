#pragma once

// Second-order section records shared by the filter effects, their response functions and the
// Butterworth cascades. Feedback coefficients carry the sign with which they are added:
//     y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]

#include <cmath>

namespace Velmo::Audio::DSP::Algorithm
{

struct BiquadCoefficients
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool operator==(const BiquadCoefficients&) const = default;
};

// Previous two inputs and outputs of one channel.
struct BiquadState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// A double whose biased exponent is 0 or 1 (magnitude below 2^-1021, zeros and subnormals
// included) becomes +0, so recursive states never decay into subnormals. A compare and mask
// in vector registers: on a recursion's critical path it is shorter than a trip through
// integer registers.
inline double FlushTiny(double value)
{
    return !(std::fabs(value) < 0x1p-1021) ? value : 0.0;
}

// One sample through one section; the state keeps the flushed output. Unflushed (Flush
// false), the flush leaves the recursion's critical path: the caller then flushes the state
// (FlushTiny below) at the end of each block. Either way outputs of magnitude 2^-1021 or more
// come out the same and smaller ones round to a zero float.
template <bool Flush = true>
inline double ProcessBiquad(const BiquadCoefficients& c, BiquadState& s, double x)
{
    const double sum = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 + c.a1 * s.y1 + c.a2 * s.y2;
    const double y = Flush ? FlushTiny(sum) : sum;
    s.x2 = s.x1;
    s.y2 = s.y1;
    s.x1 = x;
    s.y1 = y;
    return y;
}

// Tiny values (below 2^-1021) of a state become zero, as the flushing form leaves them.
inline void FlushTiny(BiquadState& s)
{
    s.x1 = FlushTiny(s.x1);
    s.x2 = FlushTiny(s.x2);
    s.y1 = FlushTiny(s.y1);
    s.y2 = FlushTiny(s.y2);
}

} // namespace Velmo::Audio::DSP::Algorithm
