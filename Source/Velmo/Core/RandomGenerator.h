#pragma once

#include <cstdint>

namespace Velmo::Core
{

// MT19937 Mersenne twister. Seeded from the clock with a resolution of one
// second, so generators made within the same second give the same sequence.
// One generator belongs to one thread; copying duplicates the sequence.
class CRandomGenerator
{
public:
    CRandomGenerator();

    // Restarts the sequence from `seed` (the standard MT19937 initialisation).
    void Seed(uint32_t seed);

    // The next 32-bit output.
    uint32_t NextUInt32();
    // NextUInt32 / (2^32 - 1) scaled into [min, max], both ends included.
    double NextDouble(double min, double max);

private:
    static constexpr int kStateSize = 624;
    // Value of `index` before any seeding.
    static constexpr int kUnseeded = kStateSize + 1;

    void Regenerate();

    uint32_t state[kStateSize] = {};
    int index = kUnseeded;
};

} // namespace Velmo::Core
