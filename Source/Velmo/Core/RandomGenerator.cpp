/*
 * Draws come from a block of 624 state words: Seed fills it, Regenerate renews it once used up,
 * and NextUInt32 scrambles one word per call.
 */
#include "Velmo/Core/RandomGenerator.h"

#include <ctime>

namespace Velmo::Core
{

CRandomGenerator::CRandomGenerator()
{
    const uint64_t seconds = static_cast<uint64_t>(std::time(nullptr));
    Seed(static_cast<uint32_t>(seconds % 4294967295ull));
}

void CRandomGenerator::Seed(uint32_t seed)
{
    state[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
        state[i] = static_cast<uint32_t>(i) + 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30));
    // Marks the block as used up, so the next draw regenerates first.
    index = kStateSize;
}

void CRandomGenerator::Regenerate()
{
    constexpr int kShift = 397;
    constexpr uint32_t kMatrix = 0x9908B0DFu;
    // Works in place and in this order: from i = 227 on, (i + 397) % 624 wraps to words already
    // renewed in this pass.
    for (int i = 0; i < kStateSize; ++i)
    {
        const uint32_t y = (state[i] & 0x80000000u) | (state[(i + 1) % kStateSize] & 0x7FFFFFFFu);
        state[i] = state[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    index = 0;
}

uint32_t CRandomGenerator::NextUInt32()
{
    if (index >= kStateSize)
    {
        if (index == kUnseeded)
            Seed(5489u);
        Regenerate();
    }
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

double CRandomGenerator::NextDouble(double min, double max)
{
    // This is 2^-32 + 2^-64; the largest output, 4294967295, times it rounds to exactly 1.0.
    constexpr double kScale = 1.0 / 4294967296.0 + 1.0 / 18446744073709551616.0;
    return static_cast<double>(NextUInt32()) * kScale * (max - min) + min;
}

} // namespace Velmo::Core
