/*
 * Checks that a number becomes four decimal characters packed into 32 bits.
 */
#include "Velmo/CoreUtilities/FourCharCode.h"

#include <gtest/gtest.h>

#include <cstdint>

using Velmo::CoreUtilities::NumberToFourCharCode;

TEST(NumberToFourCharCode, LastFourDigitsPaddedWithZeros)
{
    // Puts the first character in the highest byte. The uint8_t casts keep a negative char from
    // spreading sign bits over the others.
    auto code = [](char a, char b, char c, char d) {
        return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
    };
    EXPECT_EQ(NumberToFourCharCode(7), code('0', '0', '0', '7'));
    EXPECT_EQ(NumberToFourCharCode(12), code('0', '0', '1', '2'));
    EXPECT_EQ(NumberToFourCharCode(1234), code('1', '2', '3', '4'));
    EXPECT_EQ(NumberToFourCharCode(123456), code('3', '4', '5', '6'));
    // Zeros go in front of the minus sign, not after it.
    EXPECT_EQ(NumberToFourCharCode(-5), code('0', '0', '-', '5'));
}
