/*
 * Compares the generator with std::mt19937, output by output, and checks how raw outputs are
 * scaled to doubles and how unseeded generators get their start value.
 */
#include "Velmo/Core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <random>

using Velmo::Core::CRandomGenerator;

TEST(CRandomGenerator, SeededSequenceIsStandardMt19937)
{
    for (uint32_t seed : {5489u, 0u, 123456789u, 4294967294u})
    {
        CRandomGenerator generator;
        generator.Seed(seed);
        std::mt19937 reference(seed);
        // The engine's state holds 624 words, so 2000 outputs make it refill several times.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(generator.NextUInt32(), reference()) << "seed " << seed << " output " << i;
    }

    // The 10000th output of the default seed, as fixed by the C++ standard.
    CRandomGenerator generator;
    generator.Seed(5489u);
    uint32_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = generator.NextUInt32();
    EXPECT_EQ(value, 4123659995u);
}

TEST(CRandomGenerator, SameSeedSameSequenceAndScaledRanges)
{
    CRandomGenerator a;
    CRandomGenerator b;
    a.Seed(42);
    b.Seed(42);
    for (int i = 0; i < 100; ++i)
    {
        const double d = a.NextDouble(-2.0, 3.0);
        EXPECT_EQ(d, b.NextDouble(-2.0, 3.0));
        EXPECT_GE(d, -2.0);
        EXPECT_LE(d, 3.0);
    }

    CRandomGenerator c;
    c.Seed(7);
    std::mt19937 reference(7);
    const uint32_t raw = reference();
    // Dividing by 2^32 - 1 maps the largest output to exactly 1.0, so the upper bound is included,
    // unlike in the usual half-open ranges.
    EXPECT_DOUBLE_EQ(c.NextDouble(0.0, 1.0), raw / 4294967295.0);
}

TEST(CRandomGenerator, GeneratorsMadeTogetherAgree)
{
    // Seeds have a resolution of one second; retry when a second boundary
    // falls between the two constructions.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        CRandomGenerator a;
        CRandomGenerator b;
        // Equal first outputs are taken as a sign of equal seeds.
        if (a.NextUInt32() == b.NextUInt32())
        {
            EXPECT_EQ(a.NextUInt32(), b.NextUInt32());
            return;
        }
    }
    FAIL() << "generators made in the same second differ";
}
