/*
 * Checks the Butterworth filters on two levels: the bare processor, and the effects with their
 * parameters, curves and channel states. Impulse responses are summed into a gain at one frequency
 * and compared in dB with Textbook, and the effects' curves must agree with the same formula. The
 * order may be fractional, in which case the processor blends its second-order sections and an odd
 * stage by mix factors. On the processor SetOrder comes before a Compute call; on an effect Init
 * comes before SetParams, and UpdateOutputObjects before the curves are read. The remaining tests
 * follow the filter state as it grows, is cleared, or decays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filters/ButterworthAllPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ButterworthHighPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ButterworthLowPassFilter.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/DataModel/InterfaceIds.h"

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;
using Proc = Velmo::Audio::DSP::Algorithm::ButterworthFilterProc<double>;

namespace
{
constexpr double Pi = 3.141592653589793;
constexpr double Rate = 48000.0;

CFilterInitConfig Defaults()
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = 4096;
    config.rampOrders = 1;
    return config;
}

// Parameter 0 is the cut-off in Hz and parameter 1 the order. Resize gives the property set the
// filter's layout before anything is indexed, and the dirty flags mark both values as changed for
// UpdateInputs.
void SetParams(IFilter& filter, double frequency, double order)
{
    CFilterProperties properties;
    properties.Resize(filter);
    properties.GetParamValues().SetValue(0, frequency);
    properties.GetParamValues().SetValue(1, order);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    properties.GetDirtyFlags(FilterObjectParams).GetAt(1)->SetDirty();
    filter.UpdateInputs(properties);
}

// Gain of the processor at angle w, from its impulse response.
double ProcGain(const Proc& proc, double w, int length = 8192)
{
    // The state is sized by order, two per section plus one, so it has room for the odd stage
    // whether or not the processor uses it.
    Proc::CChannelState state(2 * int(proc.sections.size()) + 1);
    std::complex<double> sum;
    // The response is cut off after length samples, so it must have died away by then for the sum
    // to be the true gain.
    for (int n = 0; n < length; ++n)
    {
        double x = n == 0 ? 1.0 : 0.0;
        proc.ProcessSampleBlended(state, x);
        sum += x * std::polar(1.0, -w * n);
    }
    return std::abs(sum);
}

// The bilinear Butterworth magnitude of order n with cut-off wc.
double Textbook(bool highPass, int n, double wc, double w)
{
    // The bilinear transform warps frequency by tan(w / 2), so the ratio is taken between warped
    // values. At w = wc it is 1, which gives 1 / sqrt(2), about -3.01 dB, for every order from 1
    // up. The high-pass uses the inverse ratio.
    const double ratio = std::tan(w / 2) / std::tan(wc / 2);
    return 1.0 / std::sqrt(1.0 + std::pow(highPass ? 1.0 / ratio : ratio, 2.0 * n));
}

double dB(double x) { return 20.0 * std::log10(x); }
} // namespace

TEST(ButterworthFilterProc, OrdersSetSectionsAndBlends)
{
    const struct
    {
        double order;
        int sections;
        bool odd;
        // Weights of the last section and of the odd stage. Order 1.5 runs one section at 0.5 and
        // the odd stage at 0.5, halfway between orders 1 and 2; order 0.25 runs the odd stage
        // alone at a quarter.
        double lastMix, oddMix;
    } cases[] = {{1.0, 0, true, 0.0, 1.0}, {2.0, 1, false, 1.0, 0.0}, {1.5, 1, false, 0.5, 0.5},
                 {0.25, 0, true, 0.0, 0.25}, {0.0, 0, false, 1.0, 0.0}, {8.0, 4, false, 1.0, 0.0}};
    for (const auto& c : cases)
    {
        Proc proc(8);
        proc.SetOrder(c.order);
        proc.ComputeLowPass(0.3);
        EXPECT_EQ(c.sections, int(proc.sections.size())) << c.order;
        EXPECT_EQ(c.odd, proc.useOddStage) << c.order;
        EXPECT_EQ(c.lastMix, proc.lastSectionMix) << c.order;
        EXPECT_EQ(c.oddMix, proc.oddStageMix) << c.order;
        EXPECT_NEAR(1.0, ProcGain(proc, 0.0), 1e-9) << c.order; // low-pass: unity at 0 Hz
    }
    // With order 0 no stage runs, so the sample comes back exactly as it was, even without a
    // Compute call.
    Proc none(8);
    none.SetOrder(0.0);
    Proc::CChannelState state(0);
    double x = 0.37;
    none.ProcessSampleBlended(state, x);
    EXPECT_EQ(0.37, x);
}

TEST(ButterworthFilterProc, MagnitudesMatchTheBilinearButterworth)
{
    const double wc = 2.0 * Pi * 1000.0 / Rate;
    for (int n = 1; n <= 8; ++n)
        for (bool highPass : {false, true})
        {
            Proc proc(8);
            proc.SetOrder(n);
            highPass ? proc.ComputeHighPass(wc) : proc.ComputeLowPass(wc);
            // Comparing in dB checks the stop band as tightly as the pass band. An order 8
            // high-pass is near -160 dB at 100 Hz, where a linear tolerance would accept almost
            // any tiny value.
            for (double f : {100.0, 500.0, 1000.0, 1500.0, 4000.0})
            {
                const double w = 2.0 * Pi * f / Rate;
                EXPECT_NEAR(dB(Textbook(highPass, n, wc, w)), dB(ProcGain(proc, w)), 0.01)
                    << (highPass ? "HP " : "LP ") << n << " at " << f;
            }
            Proc allPass(8);
            allPass.SetOrder(n);
            allPass.ComputeAllPass(wc);
            EXPECT_NEAR(1.0, ProcGain(allPass, 0.7), 1e-6) << n;
        }
}

TEST(ButterworthFilterProc, AdaptKeepsRunningStates)
{
    Proc::CChannelState state(3);
    state.sectionStates[0].y1 = 0.5;
    state.oddX1 = state.oddY1 = 0.25;
    // Order 3 means one section and the odd stage. Growing to 5 keeps section 0 running and adds
    // section 1 at zero.
    state.Adapt(5);
    EXPECT_EQ(0.5, state.sectionStates[0].y1);
    EXPECT_EQ(0.0, state.sectionStates[1].y1);
    EXPECT_EQ(0.0, state.oddY1); // the odd stage comes back into use from zero
    state.oddY1 = 0.125;
    // Shrinking drops the last section but, unlike growing, leaves the odd stage's state alone.
    state.Adapt(3);
    EXPECT_EQ(0.125, state.oddY1);
    EXPECT_EQ(1u, state.sectionStates.size());
}

TEST(ButterworthFilters, EffectsMatchTheirCurvesAndTheTextbook)
{
    const double wc = 2.0 * Pi * 2000.0 / Rate;
    for (int order : {1, 2, 3, 8})
        for (bool highPass : {false, true})
        {
            std::unique_ptr<CButterworthFilter> filter(highPass ? static_cast<CButterworthFilter*>(new CButterworthHighPassFilter({1, 8}))
                                                                : new CButterworthLowPassFilter({1, 8}));
            filter->Init(Rate, Defaults());
            SetParams(*filter, 2000.0, order);
            filter->UpdateOutputObjects();
            constexpr int length = 8192;
            Buffers in(1, length), out(1, length);
            in[0][0] = 1.0f;
            filter->Process(MakeContext(&in, &out, length));
            for (double f : {200.0, 1000.0, 2000.0, 3000.0, 8000.0})
            {
                const double w = 2.0 * Pi * f / Rate;
                std::complex<double> sum;
                for (int n = 0; n < length; ++n)
                    sum += double(out.At(0, n)) * std::polar(1.0, -w * n);
                const double expected = dB(Textbook(highPass, order, wc, w));
                if (expected < -100.0) // below what float output resolves
                    EXPECT_LT(dB(std::abs(sum)), -100.0) << order << (highPass ? " HP " : " LP ") << f;
                else
                    EXPECT_NEAR(expected, dB(std::abs(sum)), 0.01) << order << (highPass ? " HP " : " LP ") << f;
                // The curve is held to the formula at each probe frequency, including those where
                // the float output is too small to compare.
                EXPECT_NEAR(expected, filter->GetOutputCurves().GetValue(1).Evaluate(f), 0.01) << order << " " << f;
            }
        }
}

TEST(ButterworthFilters, DescriptorsAndDefaults)
{
    CButterworthLowPassFilter lowPass({2, 20});
    CButterworthHighPassFilter highPass({2, 8});
    CButterworthAllPassFilter allPass({2, 8});
    EXPECT_EQ(22000.0, lowPass.GetInputParamInfos().GetAt(0)->GetDefault());
    EXPECT_EQ(20.0, highPass.GetInputParamInfos().GetAt(0)->GetDefault());
    EXPECT_STREQ("Butterworth AP Filter", allPass.GetProductInfo().GetName());
    EXPECT_STREQ("Amount", allPass.GetInputParamInfos().GetAt(1)->GetName());
    EXPECT_EQ(8.0, allPass.GetInputParamInfos().GetAt(1)->GetMax());

    const auto* slope = highPass.GetInputParamInfos().GetAt(1);
    EXPECT_STREQ("dB/oct", slope->GetUnit());
    char* text = nullptr;
    // The text counts 6 dB per octave for each order, 3 * 6 = 18 and 20 * 6 = 120, and leaves out
    // the unit. ValueToText hands over an array that the caller must free with delete[].
    slope->GetValueToText()->ValueToText(3.0, &text);
    EXPECT_STREQ("18", text);
    delete[] text;
    lowPass.GetInputParamInfos().GetAt(1)->GetValueToText()->ValueToText(20.0, &text);
    EXPECT_STREQ("120", text);
    delete[] text;

    const struct
    {
        const IFilter& filter;
        double maxSlope;
    } slopes[] = {{lowPass, 70.0}, {highPass, 66.66666666666667}};
    for (const auto& c : slopes)
    {
        const auto* metadata = c.filter.GetInputParamInfos().GetAt(1)->GetMetadata();
        ASSERT_NE(nullptr, metadata);
        // The result is a void pointer whose real type is set by the interface id, so the cast has
        // to match that id. The object goes back through DestroyObject with the same id, not
        // through delete.
        void* object = metadata->CreateObject("max_slope", Velmo::DataModel::InterfaceIds::ConstCaptureParam, nullptr);
        ASSERT_NE(nullptr, object);
        EXPECT_DOUBLE_EQ(c.maxSlope, static_cast<Velmo::DataModel::IConstCaptureParam*>(object)->GetValue());
        metadata->DestroyObject(object, Velmo::DataModel::InterfaceIds::ConstCaptureParam);
    }
}

TEST(ButterworthFilters, SlopeZeroPassesAndSkipClearsStates)
{
    CButterworthHighPassFilter filter({2, 8});
    filter.Init(Rate, Defaults());
    SetParams(filter, 1000.0, 0.0);
    Buffers in(2, 8), out(2, 8);
    in.Fill(0, {0.5f, -0.25f, 1.0f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f});
    filter.Process(MakeContext(&in, &out, 8));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(in.At(0, k), out.At(0, k));

    SetParams(filter, 1000.0, 4.0);
    filter.Process(MakeContext(&in, &out, 8));
    // The channel has to hold a running state first, or the later check for zero would prove
    // nothing.
    EXPECT_NE(0.0, filter.GetChannelState(0).sectionStates[0].y1);
    Buffers silent(2, 8), silentOut(2, 8);
    // A silent block of length 0 must leave the state as it is; the block of 8 samples after it
    // clears it.
    filter.ProcessSilence(MakeContext(&silent, &silentOut, 0));
    EXPECT_NE(0.0, filter.GetChannelState(0).sectionStates[0].y1);
    filter.ProcessSilence(MakeContext(&silent, &silentOut, 8));
    EXPECT_EQ(0.0, filter.GetChannelState(0).sectionStates[0].y1);
}

// An impulse's tail decays through the tiny range: every output sample is the one the cascade
// flushing every sample gives, no block leaves a state below 2^-1021 other than zero, and the
// tail ends in exact zeros.
TEST(ButterworthFilters, DecayingTailsEndInZeros)
{
    // Order 7 runs three sections and the odd stage, order 8 four sections, so both layouts are
    // taken through the decay.
    for (double order : {7.0, 8.0})
    {
        CButterworthLowPassFilter filter({2, 8});
        filter.Init(Rate, Defaults());
        SetParams(filter, 1000.0, order);
        // A copy of the filter's own cascade, given a separate state and run one sample at a time
        // beside the block processing.
        const CButterworthFilter::Cascade reference = filter.GetCascade();
        CButterworthFilter::Cascade::CChannelState referenceState{int(order)};
        Buffers impulse(2, 64), zeros(2, 64), out(2, 64);
        impulse.Fill(0, {1.0f});
        // Accepts zero or a magnitude of at least 2^-1021, which is twice the smallest normal
        // double. NaN fails both tests, so it is caught too.
        auto settled = [](double v) { return v == 0.0 || std::fabs(v) >= 0x1p-1021; };
        // Becomes true once every state of channel 0 is exactly zero, which ends the loop. Without
        // that the loop stops after 2000 blocks, 128000 samples, and the test fails.
        bool zero = false;
        for (int block = 0; block < 2000 && !zero; ++block)
        {
            Buffers& in = block == 0 ? impulse : zeros;
            filter.Process(MakeContext(&in, &out, 64));
            for (int k = 0; k < 64; ++k)
            {
                double y = double(in.At(0, k));
                reference.ProcessSample(referenceState, y);
                // The reference runs in double and is converted to float before the flush, and the
                // result must then match exactly, without a tolerance.
                ASSERT_EQ(Velmo::Audio::DSP::FlushToZeroByBits(float(y)), out.At(0, k)) << "block " << block;
            }
            const auto& state = filter.GetChannelState(0);
            zero = state.oddX1 == 0.0 && state.oddY1 == 0.0;
            for (const auto& s : state.sectionStates)
                for (double v : {s.x1, s.x2, s.y1, s.y2})
                {
                    ASSERT_TRUE(settled(v)) << v << " after block " << block;
                    zero = zero && v == 0.0;
                }
            ASSERT_TRUE(settled(state.oddX1) && settled(state.oddY1));
        }
        EXPECT_TRUE(zero);
    }
}

TEST(ButterworthFilters, SlopeRampBlendsAndCurvesShowTheRoundedOrder)
{
    constexpr int n = 100;
    CButterworthLowPassFilter filter({1, 8});
    filter.Init(Rate, Defaults());
    SetParams(filter, 1000.0, 2.0);
    filter.UpdateOutputObjects();
    DirtyFlags& flags = filter.GetOutputCurveDirtyFlags();
    flags.GetAt(0)->ClearDirty();
    flags.GetAt(1)->ClearDirty();
    // Writing the same values again marks the inputs dirty, but the curve flags have to follow
    // changed coefficients, not mere writes. They were cleared by hand above, so a set flag could
    // only come from this update.
    SetParams(filter, 1000.0, 2.0);
    filter.UpdateOutputObjects();
    EXPECT_FALSE(flags.GetAt(0)->IsDirty()); // identical coefficients

    CFilterPropertiesVariations variations;
    variations.Init(filter, 1);
    variations.GetStart().GetParamValues().SetValue(0, 1000.0);
    variations.GetStart().GetParamValues().SetValue(1, 2.0);
    variations.GetEnd().GetParamValues().SetValue(0, 1000.0);
    variations.GetEnd().GetParamValues().SetValue(1, 3.0);
    // The cut-off is 1000 at both ends, so only the order is marked as changing.
    variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(1)->SetDirty();
    // The ramp is spread over the 100 samples of the block processed below, and needs the start
    // and end values in place first.
    variations.ComputeRamps(n);
    Buffers in(1, n, 0.25f), out(1, n);
    CFilterProcessContext context = MakeContext(&in, &out, n);
    // The context holds only a pointer, so variations must live until Process returns.
    context.variations = &variations;
    filter.Process(context);
    EXPECT_TRUE(filter.GetCascade().useOddStage);
    EXPECT_EQ(1.0, filter.GetCascade().oddStageMix);
    filter.UpdateOutputObjects();
    EXPECT_TRUE(flags.GetAt(0)->IsDirty());
    const double w = 2.0 * Pi * 3000.0 / Rate;
    // The curve shows order 3, which the ramp reached, not the 2 last given to SetParams.
    EXPECT_NEAR(dB(Textbook(false, 3, 2.0 * Pi * 1000.0 / Rate, w)), filter.GetOutputCurves().GetValue(1).Evaluate(3000.0),
                0.01);
}
