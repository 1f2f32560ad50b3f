/*
 * Checks a vector of pointers that presents the objects they point to as references.
 */
#include "Velmo/Containers/PointersValueVector.h"

#include <gtest/gtest.h>

#include <string>

using Velmo::Containers::IConstValueVector;
using Velmo::Containers::TPointersValueVector;

TEST(TPointersValueVector, ExposesThePointedObjectsWithoutOwningThem)
{
    std::string first = "first";
    std::string second = "second";
    {
        TPointersValueVector<const std::string, const std::string&> vector(2);
        vector[0] = &first;
        vector[1] = &second;
        const IConstValueVector<const std::string&>& values = vector;
        ASSERT_EQ(values.GetCount(), 2);
        EXPECT_EQ(&values.GetValue(0), &first);
        // The vector holds only the address, so a later change to the string shows through it.
        second = "changed";
        EXPECT_EQ(values.GetValue(1), "changed");
    }
    // The strings outlive the vector, which must not delete them.
    EXPECT_EQ(first, "first");

    TPointersValueVector<const std::string, const std::string&> empty;
    EXPECT_EQ(empty.GetCount(), 0);
}
