/*
 * Checks the wave shaping curve by itself, its storage and its creation by class id, and then the
 * filter that applies it. A curve is three straight segments through two break points, with
 * optional knees around them; the asymmetric form keeps one curve for positive and one for
 * negative input. The filter turns its parameters into such a curve, so some of its tests read the
 * transfer function directly, while ShapeRun sends samples through Process. Init has to come
 * before SetParams for the parameters to reach the curve.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/SimpleWaveShaper.h"
#include "Velmo/Audio/DSP/Functions/WaveShapingFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CSimpleWaveShaper;
using Velmo::Audio::DSP::Functions::CAsymWaveShapingFunction;
using Velmo::Audio::DSP::Functions::CWaveShapingFunction;

TEST(WaveShapingFunction, DefaultsAreTheIdentity)
{
    const CWaveShapingFunction plain;
    const CAsymWaveShapingFunction asym;
    for (double x : {-3.0, -0.5, 0.0, 0.25, 1.0, 7.0})
    {
        EXPECT_EQ(x, plain.Evaluate(x));
        EXPECT_EQ(x, asym.Evaluate(x));
    }
}

TEST(WaveShapingFunction, CurveTable)
{
    struct SCase
    {
        // yEnd is the height of the last segment at x = 1, which fixes its slope: for the "Freak
        // Out" rows (1 - 0) / (1 - 0.75) = 4.
        double xDown, yDown, xUp, yUp, softness, drive, yEnd;
        double x, y;
    };
    const SCase cases[] = {
        // Hard "Clip": slope 4/3 up to (0.75, 1), flat above; the break points use their
        // neighbouring segments' formulas.
        {0, 0, 0.75, 1, 0, 1, 1, 0.375, 0.5},
        {0, 0, 0.75, 1, 0, 1, 1, 0.75, 1.0},
        {0, 0, 0.75, 1, 0, 1, 1, 2.0, 1.0},
        // Softness 1: knee half-width min(0.25, 0.375) = 0.25, meeting both lines.
        {0, 0, 0.75, 1, 1, 1, 1, 0.5, 2.0 / 3.0},
        {0, 0, 0.75, 1, 1, 1, 1, 1.0, 1.0},
        {0, 0, 0.75, 1, 1, 1, 1, 0.75, 1.0 + (0.25) * (0.0 - 4.0 / 3.0) / 4.0},
        // "Freak Out" folds: up with slope 4, down with slope -2, up with slope 4.
        {0.25, 1, 0.75, 0, 0, 1, 1, 0.125, 0.5},
        {0.25, 1, 0.75, 0, 0, 1, 1, 0.5, 0.5},
        {0.25, 1, 0.75, 0, 0, 1, 1, 0.875, 0.5},
        // "Saturate" keeps rising above the upper point with slope 0.2 / 0.25.
        {0, 0, 0.75, 0.8, 0, 1, 1, 1.75, 0.8 + 0.8},
        // Points given in the wrong order are swapped.
        {0.75, 1, 0, 0, 0, 1, 1, 0.375, 0.5},
        // Drive moves off-diagonal points toward the origin.
        {0, 0, 0.75, 1, 0, 0.5, 1, 0.375, 1.0},
    };
    for (const SCase& c : cases)
    {
        CWaveShapingFunction f;
        f.SetCurve(c.xDown, c.yDown, c.xUp, c.yUp, c.softness, c.drive, c.yEnd);
        EXPECT_NEAR(c.y, f.Evaluate(c.x), 1e-12) << c.xDown << "," << c.yDown << "," << c.xUp << " at " << c.x;
    }
    CWaveShapingFunction same;
    // Coinciding points leave a middle segment of no width, whose slope would be 0 / 0; the ratio
    // has to fall back to 1.
    same.SetCurve(0.5, 0.5, 0.5, 0.5, 0, 1, 1);
    EXPECT_EQ(1.0, same.downRatio);
    EXPECT_EQ(1.0, same.midRatio);
}

TEST(WaveShapingFunction, RoundTripsAndRefusesMissingKeys)
{
    CWaveShapingFunction f;
    f.SetCurve(0.1, 0.3, 0.75, 1, 0.7, 0.8, 1.2);
    Velmo::Serialization::CMemDataObject data;
    ASSERT_TRUE(f.Serialize(data));
    CWaveShapingFunction back;
    ASSERT_TRUE(back.DeSerialize(data));
    for (double x = -1.0; x <= 2.0; x += 0.01)
        EXPECT_EQ(f.Evaluate(x), back.Evaluate(x)) << x;

    Velmo::Serialization::CMemDataObject partial;
    partial.WriteDouble("xUp", 0.5);
    // One stored key is not enough: DeSerialize reports failure instead of filling in the rest.
    EXPECT_FALSE(CWaveShapingFunction().DeSerialize(partial));

    CAsymWaveShapingFunction asym;
    asym.positive = f;
    asym.negative.SetCurve(0, 0, 0.5, 0.25, 0, 1, 0.5);
    Velmo::Serialization::CMemDataObject both;
    ASSERT_TRUE(asym.Serialize(both));
    CAsymWaveShapingFunction asymBack;
    ASSERT_TRUE(asymBack.DeSerialize(both));
    EXPECT_EQ(asym.Evaluate(-0.7), asymBack.Evaluate(-0.7));
    EXPECT_EQ(asym.Evaluate(0.7), asymBack.Evaluate(0.7));
    // Data written by a single curve lacks the two halves and is refused.
    EXPECT_FALSE(CAsymWaveShapingFunction().DeSerialize(data));
}

TEST(WaveShapingFunction, RegistryMakesBothClassesForTheirPairsOnly)
{
    for (const char* id : {CWaveShapingFunction::ClassId, CAsymWaveShapingFunction::ClassId})
    {
        // The cast names the type whose id was requested, and the caller deletes the object. A new
        // object is the identity, hence 0.3 in and 0.3 out.
        auto* f = static_cast<Velmo::Math::IFunction*>(Velmo::Runtime::CreateObject(id, Velmo::Math::IFunction::InterfaceId));
        ASSERT_NE(nullptr, f) << id;
        EXPECT_STREQ(id, f->GetTypeId());
        EXPECT_EQ(0.3, f->Evaluate(0.3));
        delete f;
    }
    auto* self = static_cast<CWaveShapingFunction*>(
        Velmo::Runtime::CreateObject(CWaveShapingFunction::ClassId, CWaveShapingFunction::ClassId));
    ASSERT_NE(nullptr, self);
    delete self;
    EXPECT_EQ(nullptr, Velmo::Runtime::CreateObject(CWaveShapingFunction::ClassId, "{00000000-0000-0000-0000-000000000000}"));
}

namespace
{
std::vector<float> ShapeRun(IFilter& filter, const std::vector<float>& input)
{
    const int n = int(input.size());
    Buffers in(1, n), out(1, n);
    in.Fill(0, input);
    filter.Process(MakeContext(&in, &out, n));
    return std::vector<float>(out[0], out[0] + n);
}
} // namespace

TEST(WaveShaper, DefaultTransferAndRectifyAndShapeRounding)
{
    CSimpleWaveShaper shaper(1);
    shaper.Init(48000.0, EffectConfig());
    const auto& t = shaper.GetTransferFunction();
    EXPECT_NEAR(2.0 / 3.0, t.Evaluate(0.5), 1e-12);
    EXPECT_NEAR(1.0, t.Evaluate(2.0), 1e-12);
    EXPECT_NEAR(-1.0, t.Evaluate(-2.0), 1e-12);

    // The third value turns the negative half round zero: -0.5 maps to 0 at 50 and to +2/3 at 100,
    // which is full rectification.
    SetParams(shaper, {1, 100, 50});
    EXPECT_EQ(0.0, std::fabs(t.Evaluate(-0.5)));
    SetParams(shaper, {1, 100, 100});
    EXPECT_NEAR(2.0 / 3.0, t.Evaluate(-0.5), 1e-12);

    SetParams(shaper, {1, 100, 0, 0, 0});
    EXPECT_NEAR(-0.3, t.Evaluate(-0.3), 1e-15);

    // 2.6 rounds to shape 3 and -0.2 to shape 0. The short list does not keep the zero fifth value
    // set before, with which 0.125 would come out unchanged.
    SetParams(shaper, {2.6, 0});
    EXPECT_NEAR(0.5, t.Evaluate(0.125), 1e-12); // "Freak Out"
    SetParams(shaper, {-0.2, 0});
    EXPECT_NEAR(0.8 + 0.8, t.Evaluate(1.75), 1e-12); // "Saturate"

    // The fourth value pulls the upper point toward the origin: 11 units scale its x by 10^-3.3.
    SetParams(shaper, {1, 0, 0, 11});
    EXPECT_NEAR(0.75 * std::pow(10.0, -3.3), t.curve.xUp, 1e-15);
}

TEST(WaveShaper, OversamplingFollowsTheRateAndCurveWaitsForInit)
{
    // Taking a level as one doubling, each row ends at 88200 Hz or more: 44100 needs one, 22050
    // needs two, and 32000 needs two because 64000 falls short.
    const std::pair<double, int> rates[] = {{96000, 0}, {88200, 0}, {48000, 1}, {44100, 1}, {32000, 2}, {22050, 2}};
    for (const auto& [rate, level] : rates)
    {
        CSimpleWaveShaper shaper(2);
        shaper.Init(rate, EffectConfig());
        EXPECT_EQ(level, shaper.GetOversamplingLevel()) << rate;
    }
    CSimpleWaveShaper fresh(1);
    SetParams(fresh, {1, 0, 0, 5});
    // Without Init the parameters do not reach the curve: it is still the identity, whereas the
    // clip shape would stop at 1.
    EXPECT_EQ(1.5, fresh.GetTransferFunction().Evaluate(1.5));
}

TEST(WaveShaper, MixZeroPassesASineThroughTheFiltersAlone)
{
    CSimpleWaveShaper shaper(1);
    shaper.Init(96000.0, EffectConfig(512));
    SetParams(shaper, {1, 100, 0, 0, 0});
    std::vector<float> input(512);
    for (int i = 0; i < 512; ++i)
        input[size_t(i)] = float(0.9 * std::sin(i * 0.05));
    EXPECT_EQ(input, ShapeRun(shaper, input)); // no oversampling at 96 kHz

    shaper.Init(48000.0, EffectConfig(512));
    SetParams(shaper, {1, 100, 0, 0, 100});
    // The check below reads only the last of 512 constant samples, which gives the oversampling
    // filters time to settle.
    const std::vector<float> clipped = ShapeRun(shaper, std::vector<float>(512, 2.0f));
    EXPECT_NEAR(1.0, clipped.back(), 1e-4);
}

TEST(WaveShapingFunction, HostileStoredValuesEvaluateWithoutFault)
{
    const double hostile[] = {NAN, INFINITY, -INFINITY, -1.0, 0.0, -0.0, 1e308, -1e-310};
    for (double value : hostile)
    {
        Velmo::Serialization::CMemDataObject data;
        for (const char* key : {"upKnee", "downKnee", "xUp", "yUp", "upRatio", "midRatio", "xDown", "yDown", "downRatio"})
            data.WriteDouble(key, value);
        CWaveShapingFunction f;
        // DeSerialize checks that the keys are there, not that the numbers make sense, so Evaluate
        // has to cope with NaN, infinities and zero or negative knees.
        EXPECT_TRUE(f.DeSerialize(data));
        for (double x : {-2.0, 0.0, 0.5, 1.0, 3.0, double(NAN)})
            f.Evaluate(x); // any number, never a fault
    }
}
