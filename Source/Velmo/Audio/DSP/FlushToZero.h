#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Velmo::Audio::DSP
{

// A float whose exponent field is zero (zero or subnormal) becomes +0.0; NaN and infinities
// pass. Written as a compare and mask on the float itself: it stays in vector registers
// (andps, cmpltss, andnps), costs no trip through integer registers, and vectorizes.
inline float FlushToZero(float value)
{
    return !(std::fabs(value) < FLT_MIN) ? value : 0.0f;
}

// FlushToZero over n contiguous samples in place: a separate pass that vectorizes, for loops
// whose own body does not (the same bits as flushing each sample as it is written).
inline void FlushToZero(float* samples, int n)
{
    // Groups of a fixed size, which the compiler turns into vector operations at -O2 too.
    constexpr int Group = 8;
    int k = 0;
    for (; k + Group <= n; k += Group)
        for (int j = 0; j < Group; ++j)
            samples[k + j] = FlushToZero(samples[k + j]);
    for (; k < n; ++k)
        samples[k] = FlushToZero(samples[k]);
}

// The same rule on the bits, for checking the one above.
inline float FlushToZeroByBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= 0u - uint32_t((bits & 0x7f800000u) != 0);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

} // namespace Velmo::Audio::DSP
