/*
 * Checks the conversion between a controller's normalised value and a parameter's real value, and
 * the rules that fill in channel counts of zero. A table pairs curve numbers with formulas written
 * out here, so the expected shapes do not come from the code under test. The tests build a
 * setting, send x through NormalizedToReal and feed the result to RealToNormalized, which must
 * give x back.
 */
#include "Velmo/Audio/Plugin/ParamTaper.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/DataModel/Objects/LogPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ParamTaperTestLocal
{

namespace
{

using Velmo::Audio::DSP::CBusInfo;
using Velmo::Audio::DSP::CIOConfiguration;
using Velmo::Audio::Plugin::CMIDICCSetting;
using Velmo::DataModel::Objects::CLogPositionMapper;
using Velmo::DataModel::Objects::CParamInfo;
using namespace Velmo::GUI;

double Lin(double x) { return x; }
// Maps 0 to 0 and 1 to 1 and rises fastest at the start, more so for a larger base: with base 10,
// x = 0.5 gives log(6) / log(11), about 0.747.
double NLog(double x, double base) { return std::log(base * x + 1.0) / std::log(base + 1.0); }
// The inverse of NLog for the same base, so it rises slowly at first: with base 10, x = 0.5 gives
// (sqrt(11) - 1) / 10, about 0.232.
double NExp(double x, double base) { return (std::pow(base + 1.0, x) - 1.0) / base; }

// The normalised-to-real shape each curve type must give, written from the formulas.
struct TaperCase
{
    int curve;
    std::function<double(double)> forward;
};

// Numbers outside 0..12 are listed as well, since they must fall back to the linear curve.
const TaperCase kTaperCases[] = {
    {0, [](double x) { return NLog(x, 1000.0); }},
    {1, [](double x) { return NLog(x, 100.0); }},
    {2, [](double x) { return NLog(x, 10.0); }},
    {3, Lin},
    {4, Lin}, // linear, unlike the square of type 8
    {5, [](double x) { return NLog(x, 1.0); }},
    {6, Lin},
    {7, [](double x) { return NExp(x, 1.0); }},
    {8, [](double x) { return x * x; }},
    {9, Lin},
    {10, [](double x) { return NExp(x, 10.0); }},
    {11, [](double x) { return NExp(x, 100.0); }},
    {12, [](double x) { return NExp(x, 1000.0); }},
    {-1, Lin},
    {13, Lin},
    {INT_MAX, Lin},
};

CMIDICCSetting MakeSetting(int curve, double min, double max)
{
    CMIDICCSetting setting;
    setting.SetCurve(curve);
    setting.SetMin(min);
    setting.SetMax(max);
    return setting;
}

TEST(ParamTaperTest, EveryCurveTypeShapesTheRangeAndInvertsItself)
{
    // The setting covers 2..6 of a 0..10 parameter.
    const CParamInfo info(2, 0.0, 10.0, 0.0);
    for (const TaperCase& c : kTaperCases)
    {
        const CMIDICCSetting setting = MakeSetting(c.curve, 2.0, 6.0);
        for (double x : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0})
        {
            const double real = NormalizedToReal(info, setting, x);
            // For curve 8, x = 0.5 expects 2 + 4 * 0.25 = 3; the way back takes (3 - 2) / 4 = 0.25
            // and its square root, 0.5.
            EXPECT_NEAR(2.0 + 4.0 * c.forward(x), real, 1e-9) << "curve " << c.curve << " x " << x;
            EXPECT_NEAR(x, RealToNormalized(info, setting, real), 1e-9) << "curve " << c.curve << " x " << x;
        }
        // Values beyond the range clamp before the inverse curve; NaN reads as the bottom.
        EXPECT_DOUBLE_EQ(1.0, RealToNormalized(info, setting, 9.0)) << c.curve;
        // Unclamped, a value below the range would hand curve 8's square root a negative number
        // and give NaN.
        EXPECT_DOUBLE_EQ(0.0, RealToNormalized(info, setting, -3.0)) << c.curve;
        EXPECT_DOUBLE_EQ(0.0, RealToNormalized(info, setting, std::nan(""))) << c.curve;
    }
}

TEST(ParamTaperTest, ConversionsGoThroughThePositionMapper)
{
    // 20..20000 Hz on a log axis: the linear curve is linear in positions, not in hertz.
    CParamInfo info(2, 20.0, 20000.0, 1000.0, nullptr, nullptr, nullptr, nullptr,
                    new CLogPositionMapper(2, 20.0, 20000.0));
    const CMIDICCSetting setting = MakeSetting(6, 20.0, 20000.0);
    // Half way along a log axis is the geometric mean, about 632.5 Hz; a curve linear in hertz
    // would give 10010.
    EXPECT_NEAR(std::sqrt(20.0 * 20000.0), NormalizedToReal(info, setting, 0.5), 1e-6);
    EXPECT_NEAR(0.5, RealToNormalized(info, setting, std::sqrt(20.0 * 20000.0)), 1e-9);
    // A controller value of 127 or 0 (x = cc / 127) reaches the range's ends.
    EXPECT_NEAR(20000.0, NormalizedToReal(info, setting, 127 / 127.0), 1e-6);
    EXPECT_NEAR(20.0, NormalizedToReal(info, setting, 0 / 127.0), 1e-9);
    // x is not clamped.
    EXPECT_GT(NormalizedToReal(info, setting, 1.5), 20000.0);
}

TEST(ParamTaperTest, EqualRangeEndsLeaveTheDifferenceUndivided)
{
    const CParamInfo info(2, 0.0, 10.0, 0.0);
    // Both ends sit at position 0.5 of the 0..10 parameter, so the width to divide by is zero.
    const CMIDICCSetting linear = MakeSetting(3, 5.0, 5.0);
    EXPECT_DOUBLE_EQ(0.0, RealToNormalized(info, linear, 4.0));
    EXPECT_NEAR(0.05, RealToNormalized(info, linear, 5.5), 1e-12); // (0.55 - 0.5) undivided
    EXPECT_DOUBLE_EQ(1.0, RealToNormalized(info, linear, 20.0));
    const CMIDICCSetting square = MakeSetting(8, 5.0, 5.0);
    // The inverse curve still applies to the undivided difference of 0.05.
    EXPECT_NEAR(std::sqrt(0.05), RealToNormalized(info, square, 5.5), 1e-12);
    EXPECT_DOUBLE_EQ(5.0, NormalizedToReal(info, linear, 0.7));
}

TEST(ParamTaperTest, ChannelCountDefaults)
{
    struct
    {
        // Zero means not given: two zeros become stereo, a single zero takes the other count, and
        // two given counts stay as they are even when they differ.
        int first, second, expectedFirst, expectedSecond;
    } const cases[] = {{0, 0, 2, 2}, {0, 1, 1, 1}, {3, 0, 3, 3}, {1, 6, 1, 6}, {0, 8, 8, 8}};
    for (const auto& c : cases)
    {
        int first = c.first;
        int second = c.second;
        ApplyChannelCountDefaults(first, second);
        EXPECT_EQ(c.expectedFirst, first) << c.first << "," << c.second;
        EXPECT_EQ(c.expectedSecond, second) << c.first << "," << c.second;
    }

    // Starting from -1 shows that both outputs are written.
    int inputs = -1;
    int outputs = -1;
    GetChannelCounts(CIOConfiguration(0, 0), inputs, outputs);
    EXPECT_EQ(2, inputs);
    EXPECT_EQ(2, outputs);
    GetChannelCounts(CIOConfiguration(0, 6), inputs, outputs);
    EXPECT_EQ(6, inputs);
    EXPECT_EQ(6, outputs);

    EXPECT_FALSE(HasSeveralInputBuses(CIOConfiguration(2, 2)));
    const CBusInfo buses[] = {CBusInfo(2), CBusInfo(2)};
    const CIOConfiguration sideChain(4, 2, "side", nullptr, nullptr, 2, 1, buses, nullptr);
    EXPECT_TRUE(HasSeveralInputBuses(sideChain));
}

} // namespace

} // namespace ParamTaperTestLocal
