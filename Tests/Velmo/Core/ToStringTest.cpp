/*
 * Checks that integers become plain decimal text, up to both ends of the int range, and that the
 * result replaces what the output string held.
 */
#include "Velmo/Core/ToString.h"

#include "Velmo/Core/CharString.h"

#include <gtest/gtest.h>

#include <climits>

using Velmo::Core::CCharString;
using Velmo::Core::ToString;

TEST(ToString, IntegersWithoutGrouping)
{
    struct Case
    {
        int value;
        const char* expected;
    };
    const Case cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {1234567, "1234567"},
                          {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& c : cases)
    {
        CCharString out("stale text");
        ToString(c.value, out);
        EXPECT_STREQ(out.GetCString(), c.expected);
        // The string still holds the first result, so appending would show up here as "77" for 7.
        ToString(c.value, out, true, Velmo::Core::kToStringFixed);
        EXPECT_STREQ(out.GetCString(), c.expected);
    }
}
