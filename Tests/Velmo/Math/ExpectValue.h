#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace VelmoTests {

// Library results compared as values: NaN matches NaN, a zero must carry the expected sign,
// infinities match exactly, anything else within a relative 1e-12.
inline ::testing::AssertionResult SameValue(double expected, double actual)
{
    bool same = false;
    if (std::isnan(expected))
        same = std::isnan(actual);
    else if (expected == 0.0)
        same = actual == 0.0 && std::signbit(actual) == std::signbit(expected);
    else if (std::isinf(expected))
        same = actual == expected;
    else
        same = std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected));
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

} // namespace VelmoTests
