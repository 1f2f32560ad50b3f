/*
 * Runs a table of names through AbbreviateName and compares each shortened text with a fixed
 * expectation. The output string starts out holding old text, so a call that left it alone or
 * appended to it would fail its row. A second check holds the result to the length limit,
 * independent of the expected text.
 */
#include "Velmo/CoreUtilities/AbbreviateName.h"

#include "Velmo/Core/CharString.h"

#include <gtest/gtest.h>

#include <algorithm>

using Velmo::Core::CCharString;
using Velmo::CoreUtilities::AbbreviateName;

TEST(AbbreviateName, Table)
{
    struct Case
    {
        const char* name;
        int maxLength;
        bool removePunctuation;
        const char* expected;
    };
    // The first rows lower the limit on one name: at 11 it fits unchanged, at 10 only the space
    // goes, at 8 two vowels go as well, and at 2 just the capitals are left.
    const Case cases[] = {
        {"Master Gain", 12, true, "Master Gain"},
        {"Master Gain", 11, true, "Master Gain"},
        {"Master Gain", 10, true, "MasterGain"},
        {"Master Gain", 8, true, "MstrGain"},
        {"Master Gain", 4, true, "MrGn"},
        {"Master Gain", 2, true, "MG"},
        {"Master Gain", 1, true, "M"},
        {"Master Gain", 0, true, ""},
        {"Low Mid Gain", 11, true, "Low MidGain"},
        {"Low Mid Gain", 10, true, "LowMidGain"},
        {"Input  Level", 11, true, "Input Level"},
        {"Gain (dB)", 6, true, "Gn(dB)"},
        {"Send-A", 5, true, "SendA"},
        {"Send-A", 5, false, "Snd-A"},
        {"Feedback", 6, true, "Fedbck"},
        {"Feedback", 5, true, "Fdbck"},
        {"Feedback", 4, true, "Fdbk"},
        {"Bzzzz", 3, true, "Bzz"},
        {"Re-tune...", 7, true, "Re-tune"},
        {"ALL CAPS NAME", 8, true, "ALLCAPSN"},
        {"x", 0, true, ""},
        {"", 4, true, ""},
    };
    for (const auto& c : cases)
    {
        CCharString out("stale");
        AbbreviateName(out, c.name, c.maxLength, c.removePunctuation);
        EXPECT_STREQ(out.GetCString(), c.expected) << c.name << " to " << c.maxLength;
        EXPECT_LE(out.GetLength(), std::max(c.maxLength, 0)) << c.name;
    }
}
