#pragma once

#include <cstdint>
#include <cstring>

namespace Velmo::Audio::DSP
{

// A float whose exponent field is zero (zero or subnormal) becomes +0.0. Branch-free: a
// mask, so per-sample use costs a few integer operations and vectorizes.
inline float FlushToZero(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= 0u - uint32_t((bits & 0x7f800000u) != 0);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

} // namespace Velmo::Audio::DSP
