/*
 * Exercises two value-to-text converters that replace the number by a fixed off text once the
 * value reaches a limit, one from below and one from above. CheckShown runs a table of values to
 * texts, then CheckParsed feeds texts back, where the off text has to yield the limit itself. The
 * last test repeats both steps on clones, so that settings lost in copying show up as wrong texts.
 */
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffCeiling.h"
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffThreshold.h"

#include "ValueToTextTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ParamValueToTextWithOffTestLocal
{

using namespace Velmo::DataModel::Objects;
using Velmo::Tests::ParseSentinel;
using Velmo::Tests::CheckParsed;
using Velmo::Tests::CheckShown;

namespace
{

// NaN fails every ordered comparison, so it needs its own rows: the threshold shows it as the off
// text, the ceiling formats it as "nan".
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(ParamValueToTextWithOffThreshold, ShowsTheOffTextAtAndBelowTheLimit)
{
    CParamValueToTextWithOffThreshold converter(0, "%.0f", "auto", false, "{value} ms");
    // The limit is compared with the value, not with its rounded text: 0.1 prints as "0 ms" but is
    // above 0, so it is not "auto".
    CheckShown(converter, {{0, "auto"}, {-5, "auto"}, {NaN, "auto"}, {0.1, "0 ms"}, {0.6, "1 ms"}, {250, "250 ms"}});
    // The off text is matched with its case, so "Auto" is neither the off text nor a number and
    // fails.
    CheckParsed(converter, {{"auto", true, 0},
                            {"Auto", false, ParseSentinel},
                            {"12 ms", true, 12},
                            {"none", false, ParseSentinel},
                            {nullptr, false, ParseSentinel}});
}

TEST(ParamValueToTextWithOffCeiling, ShowsTheOffTextAtAndAboveTheLimit)
{
    CParamValueToTextWithOffCeiling converter(101, "%.0f", "100+", false, "{value}");
    // 100.9 rounds to "101" but is still below the limit of 101, so it stays a number.
    CheckShown(converter, {{100.9, "101"}, {101, "100+"}, {5000, "100+"}, {NaN, "nan"}, {-3, "-3"}});
    // "100+" is the off text, not the number 100.
    CheckParsed(converter, {{"100+", true, 101}, {"100", true, 100}, {"", false, ParseSentinel}});
}

TEST(ParamValueToTextWithOff, ClonesKeepLimitOffTextAndBaseSettings)
{
    CParamValueToTextWithOffThreshold threshold(1e3, "%.2f", "none", true, "<{value}>");
    threshold.SetTrimZeros(true);
    const std::unique_ptr<IParamValueToText> thresholdClone(threshold.Clone());
    ASSERT_NE(dynamic_cast<CParamValueToTextWithOffThreshold*>(thresholdClone.get()), nullptr);
    // 1500 would read "1.50k" with "%.2f"; trimming the zeros gives "1.5k", which shows that the
    // setting made after construction was cloned too.
    CheckShown(*thresholdClone, {{1000, "none"}, {1500, "<1.5k>"}});
    CheckParsed(*thresholdClone, {{"none", true, 1000}, {"2k", true, 2000}});

    CParamValueToTextWithOffCeiling ceiling(-6, "%.1f", "off", false, "{value} dB");
    // Replaces the constructor's "%.1f" before cloning, so the clone has to show -12 with two
    // decimals.
    ceiling.SetValueFormat(".2");
    const std::unique_ptr<IParamValueToText> ceilingClone(ceiling.Clone());
    ASSERT_NE(dynamic_cast<CParamValueToTextWithOffCeiling*>(ceilingClone.get()), nullptr);
    CheckShown(*ceilingClone, {{-6, "off"}, {-12, "-12.00 dB"}});
    CheckParsed(*ceilingClone, {{"off", true, -6}});
}

} // namespace ParamValueToTextWithOffTestLocal
