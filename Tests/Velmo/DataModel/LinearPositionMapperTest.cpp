/*
 * Tests the linear mapping between a value in a range and a position, where min lies at 0 and max
 * at 1. The type decides how results are rounded, and neither direction clamps its input. The last
 * two tests cover ranges with no usable width and check that setters take effect at once while a
 * clone keeps its own range.
 */
#include "Velmo/DataModel/Objects/LinearPositionMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace LinearPositionMapperTestLocal
{

using namespace Velmo::DataModel::Objects;

namespace
{

// In the first table `in` is a value and `expected` a position; in the second it is the other way
// round.
struct Case
{
    // In the tables type 1 rounds to whole values, type 2 is continuous, and types 0 and 3 know
    // only the two ends.
    int type;
    double min, max;
    double in;
    double expected;
};

} // namespace

TEST(LinearPositionMapper, ValueToPosition)
{
    // Type 1 rounds before mapping, so 3.4 becomes 3 and gives 3 / 10 = 0.3. A reversed range
    // works by itself: (5 - 10) / (-10 - 10) = 0.25.
    const Case cases[] = {
        {1, 0, 10, 3.4, 0.3},     {2, 0, 10, 3.4, 0.34},   {2, -10, 10, 0, 0.5},  {2, 10, -10, 5, 0.25},
        // Two-state types only reach the ends.
        {0, 0, 1, 0.4, 0},        {0, 0, 1, 0.6, 1},       {3, -5, 5, 1, 1},
        // No clamping.
        {2, 0, 10, 15, 1.5},      {2, 0, 10, -5, -0.5},
        // An empty range divides by 1.
        {2, 2, 2, 5, 3},          {1, 2, 2, 2.4, 0},
    };
    for (const auto& c : cases)
    {
        const CLinearPositionMapper mapper(c.type, c.min, c.max);
        EXPECT_DOUBLE_EQ(mapper.ValueToPosition(c.in), c.expected)
            << "type " << c.type << " [" << c.min << ", " << c.max << "] value " << c.in;
    }
}

TEST(LinearPositionMapper, PositionToValue)
{
    // Type 1 rounds after mapping: 0.36 * 10 = 3.6 gives 4. For the two-state type 0 a position of
    // exactly 0.5 still gives min.
    const Case cases[] = {
        {1, 0, 10, 0.36, 4},     {2, 0, 10, 0.36, 3.6},  {2, -10, 10, 0.25, -5}, {0, 0, 1, 0.7, 1},
        {0, 0, 1, 0.5, 0},       {3, -1, 1, 0.9, 1},     {2, 0, 10, 1.5, 15},    {2, 0, 10, -0.5, -5},
        // With min = max every position gives min.
        {2, 2, 2, 0.7, 2},       {2, 2, 2, 12, 2},
    };
    for (const auto& c : cases)
    {
        const CLinearPositionMapper mapper(c.type, c.min, c.max);
        EXPECT_DOUBLE_EQ(mapper.PositionToValue(c.in), c.expected)
            << "type " << c.type << " [" << c.min << ", " << c.max << "] position " << c.in;
    }
}

TEST(LinearPositionMapper, NaNRangeKeepsPositionsDefined)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CLinearPositionMapper mapper(2, 1, nan);
    // A range of NaN is replaced by 1 just like an empty one, so the result is (3 - 1) / 1 = 2.
    EXPECT_DOUBLE_EQ(mapper.ValueToPosition(3), 2);
}

TEST(LinearPositionMapper, SettersAndCloneFollowTheRange)
{
    CLinearPositionMapper mapper(2, 0, 1);
    mapper.SetMax(20);
    mapper.SetMin(10);
    EXPECT_DOUBLE_EQ(mapper.ValueToPosition(15), 0.5);
    mapper.SetType(1);
    // 10 + 0.44 * 10 = 14.4, which type 1 rounds to 14.
    EXPECT_DOUBLE_EQ(mapper.PositionToValue(0.44), 14);
    mapper.SetMax(10);
    // The setter has just made the range empty, so the divisor must change to 1: (12 - 10) / 1 =
    // 2.
    EXPECT_DOUBLE_EQ(mapper.ValueToPosition(12), 2);

    mapper.SetMax(30);
    const std::unique_ptr<IParamPositionMapper> clone(mapper.Clone());
    mapper.SetMax(100);
    // A fresh mapper with the range at the time of cloning serves as the reference. For 14.6 both
    // round to 15 and give 5 / 20 = 0.25.
    for (double value : {10.0, 14.6, 30.0})
        EXPECT_DOUBLE_EQ(clone->ValueToPosition(value), CLinearPositionMapper(1, 10, 30).ValueToPosition(value));
    EXPECT_DOUBLE_EQ(clone->PositionToValue(0.5), 20);
}

} // namespace LinearPositionMapperTestLocal
