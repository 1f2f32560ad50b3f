/*
 * Checks a fixed-count array of parameter values that tolerates bad indexes: reads outside the
 * count give 0 and writes there do nothing.
 */
#include <gtest/gtest.h>

#include "Velmo/Audio/DSP/ParamsValues.h"

using Velmo::Audio::DSP::CParamsValues;

TEST(ParamsValues, IndexesOutsideTheCountReadZeroAndAreIgnored)
{
    const double initial[] = {1.5, -2.0, 3.25};
    CParamsValues values(3, initial);
    ASSERT_EQ(values.GetCount(), 3);
    EXPECT_EQ(values.GetValue(0), 1.5);
    EXPECT_EQ(values.GetValue(2), 3.25);
    for (int index : {3, -1, 1000})
    {
        EXPECT_EQ(values.GetValue(index), 0.0) << index;
        EXPECT_EQ(values.GetAt(index), 0.0) << index;
        values.SetValue(index, 9.0);
    }
    values.SetValue(1, -2.0);
    EXPECT_EQ(values.GetAt(1), -2.0);
    EXPECT_EQ(values.GetCount(), 3);
    // 1.5 - 2.0 + 3.25 = 2.75, so the ignored writes of 9.0 did not land on a neighbour.
    EXPECT_EQ(values.GetValue(0) + values.GetValue(1) + values.GetValue(2), 2.75);
}

TEST(ParamsValues, StartAtZeroWithoutInitialValuesAndCopiesAreIndependent)
{
    CParamsValues values(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values.GetValue(i), 0.0);
    values.SetValue(1, 0.5);

    CParamsValues copy(values);
    copy.SetValue(1, 0.25);
    EXPECT_EQ(values.GetValue(1), 0.5);
    EXPECT_EQ(copy.GetValue(1), 0.25);

    // Starts with a different count, so the assignment has to take over the size as well as the
    // values.
    CParamsValues assigned(1);
    assigned = values;
    EXPECT_EQ(assigned.GetCount(), 4);
    EXPECT_EQ(assigned.GetValue(1), 0.5);

    // With a count of zero even index 0 lies outside.
    CParamsValues empty(0);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetValue(0), 0.0);
}
