/*
 * Checks with tables of cases how a number is snapped, and how text is parsed, for a given value
 * type. Types 0 and 3 act as two-state values, type 1 as whole numbers, while 2 and 7 keep a
 * fraction when snapped. The rows are independent calls, so their order does not matter.
 */
#include "Velmo/DataModel/Objects/ValueForType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Velmo::DataModel::Objects;

TEST(RoundValueForType, SnapsByType)
{
    struct Case
    {
        double value, min, max;
        int type;
        double expected;
    };
    const Case cases[] = {
        {0.5, 0, 1, 0, 0.0},   {0.51, 0, 1, 0, 1.0},  {0.51, 0, 1, 3, 1.0},   {-3, 0, 1, 0, 0.0},
        {7, -10, 10, 0, 10.0}, {0, -10, 10, 3, -10.0}, {2.5, 0, 9, 1, 3.0},    {-2.5, -9, 0, 1, -3.0},
        {2.4, 0, 9, 1, 2.0},   {0.2345, 0, 1, 2, 0.2345}, {0.2345, 0, 1, 7, 0.2345},
        {99, 0, 1, 1, 99.0},   // snapping never clamps
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundValueForType(c.value, c.min, c.max, c.type), c.expected)
            << c.value << " type " << c.type;

    // NaN compares unequal to itself and -0.0 equal to 0.0, so EXPECT_EQ in the table could not
    // check either result.
    EXPECT_TRUE(std::isnan(RoundValueForType(std::nan(""), 0, 1, 1)));
    EXPECT_TRUE(std::signbit(RoundValueForType(-0.0, -1, 1, 1)));
}

TEST(ParseValueForType, ReadsNumbersAndWordsByType)
{
    struct Case
    {
        const char* text;
        int type;
        bool ok;
        double expected;
    };
    const Case cases[] = {
        {"1", 0, true, 1.0},      {"no", 0, true, 0.0},    {"yes", 0, true, 1.0},
        {"true", 3, true, 1.0},   {"false", 3, true, 0.0}, {"maybe", 0, false, 0.0},
        {"Yes", 0, false, 0.0},   {"0,5", 2, true, 0.0},   {"2.75", 2, true, 2.75},
        {"2.75", 1, true, 2.0},   {"yes", 1, false, 0.0},  {"-3.5e1", 5, true, -35.0},
        {"", 2, false, 0.0},      {nullptr, 0, false, 0.0},
    };
    for (const auto& c : cases)
    {
        // Starting from 123.0 shows that a failed parse leaves the output untouched.
        double out = 123.0;
        EXPECT_EQ(ParseValueForType(c.text, out, c.type), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(out, c.ok ? c.expected : 123.0) << (c.text ? c.text : "null");
    }
}
