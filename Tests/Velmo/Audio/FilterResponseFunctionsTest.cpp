/*
 * Checks functions that map a frequency in Hz to the gain or phase lag of a filter section, and a
 * cascade that multiplies the gains of its sections. Expected values come from two sections simple
 * enough to work out by hand: a one-sample delay and a one-pole low-pass. Coefficients and the
 * inverse sample rate are stored separately, so both have to be set before the result depends on
 * frequency. Serialization, creation by class id and a logarithmic position mapper are covered as
 * well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Support/PartialView.h"
#include "Velmo/Audio/DSP/Functions/BiquadFrequencyResponse.h"
#include "Velmo/Audio/DSP/Functions/FilterCascadeGainResponse.h"
#include "Velmo/Audio/DSP/Functions/MonoQuadFrequencyResponse.h"
#include "Velmo/DataModel/Objects/LogPositionMapper.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"

using namespace Velmo::Audio::DSP::Functions;
using Velmo::Math::IFunction;

namespace
{
// A section that delays by one sample: unity gain, phase lag equal to f / fs.
CBiquadGain Delay(double sampleRate)
{
    CBiquadGain gain;
    gain.SetCoefficients({0.0, 1.0, 0.0, 0.0, 0.0});
    gain.invSampleRate = 1.0 / sampleRate;
    return gain;
}

// One-pole low-pass y = 0.5 x + 0.5 y[n-1]: gain 1 at 0 Hz, 1/3 at half the sample rate.
CBiquadGain OnePole()
{
    // The fourth coefficient is feedback that is added, not subtracted. The gain is 0.5 / (1 -
    // 0.5) = 1 at 0 Hz and 0.5 / (1 + 0.5) = 1/3 at 24000 Hz.
    CBiquadGain gain;
    gain.SetCoefficients({0.5, 0.0, 0.0, 0.5, 0.0});
    gain.invSampleRate = 1.0 / 48000.0;
    return gain;
}
} // namespace

TEST(FilterResponseFunctions, DefaultsAndFrequencyLimits)
{
    // A default biquad passes its input unchanged, while a default mono quad has all-zero gain. A
    // cascade without stages is an empty product, hence 1.
    EXPECT_EQ(1.0, CBiquadGain().Evaluate(1000.0));
    EXPECT_EQ(0.0, CBiquadPhaseShift().Evaluate(1000.0));
    EXPECT_EQ(0.0, CMonoQuadGain().Evaluate(1000.0));
    EXPECT_EQ(1.0, CFilterCascadeGainResponse().Evaluate(1000.0));

    const CBiquadGain lowPass = OnePole();
    EXPECT_NEAR(1.0, lowPass.Evaluate(0.0), 1e-12);
    EXPECT_NEAR(1.0 / 3.0, lowPass.Evaluate(24000.0), 1e-12);
    // Above half the sample rate the value there; negative frequencies mirror.
    EXPECT_EQ(lowPass.Evaluate(24000.0), lowPass.Evaluate(40000.0));
    EXPECT_NEAR(lowPass.Evaluate(3000.0), lowPass.Evaluate(-3000.0), 1e-15);
    // Without a sample rate every frequency reads the 0 Hz response.
    CBiquadGain noRate = OnePole();
    // Frequency is multiplied by this factor, so zero turns each frequency into 0 Hz.
    noRate.invSampleRate = 0.0;
    EXPECT_NEAR(1.0, noRate.Evaluate(20000.0), 1e-15);
}

TEST(FilterResponseFunctions, PhaseInTurns)
{
    CBiquadPhaseShift phase;
    phase.SetCoefficients({0.0, 1.0, 0.0, 0.0, 0.0});
    phase.invSampleRate = 1.0 / 48000.0;
    // One sample of delay at 12000 / 48000 is a quarter of a period, so the lag is 0.25 and
    // positive.
    EXPECT_NEAR(0.25, phase.Evaluate(12000.0), 1e-12);
    EXPECT_NEAR(0.125, phase.Evaluate(6000.0), 1e-12);
    // Above half the sample rate the phase reads 0, whereas the gain holds its last value.
    EXPECT_EQ(0.0, phase.Evaluate(30000.0));

    CMonoQuadPhaseShift mono;
    mono.inputCoeff1 = 1.0;
    mono.invSampleRate = 1.0 / 48000.0;
    EXPECT_NEAR(0.25, mono.Evaluate(12000.0), 1e-12);
    // The same one-pole filter in the mono quad form must match the biquad.
    CMonoQuadGain monoGain;
    monoGain.inputCoeff0 = 0.5;
    monoGain.outputCoeff1 = 0.5;
    monoGain.invSampleRate = 1.0 / 48000.0;
    EXPECT_NEAR(OnePole().Evaluate(7000.0), monoGain.Evaluate(7000.0), 1e-12);
}

TEST(FilterResponseFunctions, SetCoefficientsReportsChanges)
{
    CBiquadGain gain = Delay(48000.0);
    // The result tells whether a coefficient differs from the stored ones. The sample rate is not
    // part of the comparison and survives the call.
    EXPECT_FALSE(gain.SetCoefficients({0.0, 1.0, 0.0, 0.0, 0.0}));
    EXPECT_TRUE(gain.SetCoefficients({0.0, 1.0, 0.0, 0.1, 0.0}));
    EXPECT_EQ(1.0 / 48000.0, gain.invSampleRate);
}

TEST(FilterResponseFunctions, CascadeMultipliesItsStages)
{
    CFilterCascadeGainResponse cascade;
    cascade.biquads.SetSize(2);
    cascade.biquads[0] = OnePole();
    cascade.biquads[1] = OnePole();
    // Returns the inverse rate and passes it to the stages, replacing the 48000 Hz set by OnePole.
    // The single-stage gain is therefore read only afterwards.
    EXPECT_EQ(1.0 / 44100.0, cascade.SetSampleRate(44100.0));
    const double one = cascade.biquads[0].Evaluate(5000.0);
    EXPECT_NEAR(one * one, cascade.Evaluate(5000.0), 1e-15);
    cascade.useOddStage = true;
    EXPECT_EQ(0.0, cascade.Evaluate(5000.0)); // default odd stage has gain 0
    // An unusable rate is stored as 0 instead of letting NaN spread into the results.
    EXPECT_EQ(0.0, cascade.SetSampleRate(std::nan("")));

    // Clone hands a new object to the caller, who has to delete it.
    std::unique_ptr<IFunction> copy(cascade.Clone());
    EXPECT_EQ(cascade.Evaluate(100.0), copy->Evaluate(100.0));
}

TEST(FilterResponseFunctions, SerializeRoundTripAndAbsentValues)
{
    Velmo::Serialization::CMemDataObject data;
    CFilterCascadeGainResponse cascade;
    cascade.biquads.SetSize(3);
    for (int i = 0; i < 3; ++i)
        cascade.biquads[i] = OnePole();
    cascade.useOddStage = true;
    // Without this the odd stage would have gain 0, and the comparison after reading would hold
    // for any biquad values.
    cascade.oddFilter.inputCoeff0 = 0.25;
    cascade.SetSampleRate(48000.0);
    ASSERT_TRUE(cascade.Serialize(data));

    // The factory returns an untyped pointer; the cast is valid because IFunction is the interface
    // asked for.
    auto* made = static_cast<IFunction*>(
        Velmo::Runtime::CreateObject(CFilterCascadeGainResponse::ClassId, IFunction::InterfaceId));
    ASSERT_NE(nullptr, made);
    std::unique_ptr<IFunction> read(made);
    EXPECT_TRUE(read->DeSerialize(data));
    for (double f : {0.0, 1000.0, 10000.0})
        EXPECT_EQ(cascade.Evaluate(f), read->Evaluate(f));

    Velmo::Serialization::CMemDataObject onlyB1;
    ASSERT_TRUE(onlyB1.WriteDouble("inputCoeff1", 0.5));
    CBiquadGain gain = OnePole();
    // Through the partial view, absent values are left as they were. Reading the same data
    // directly returns false and resets absent values to the defaults, while still taking the 0.5
    // that is present.
    EXPECT_TRUE(gain.DeSerialize(Velmo::Tests::CPartialView(onlyB1)));
    EXPECT_EQ(0.5, gain.inputCoeff0);
    EXPECT_EQ(0.5, gain.inputCoeff1);
    EXPECT_EQ(0.5, gain.outputCoeff1);
    EXPECT_FALSE(gain.DeSerialize(onlyB1));
    EXPECT_EQ(1.0, gain.inputCoeff0);
    EXPECT_EQ(0.5, gain.inputCoeff1);
    EXPECT_EQ(0.0, gain.outputCoeff1);
    EXPECT_EQ(0.0, gain.invSampleRate);

    EXPECT_EQ(nullptr, Velmo::Runtime::CreateObject(CBiquadGain::ClassId, "{00000000-0000-0000-0000-000000000000}"));
    for (const char* id : {CBiquadGain::ClassId, CBiquadPhaseShift::ClassId, CMonoQuadGain::ClassId,
                           CMonoQuadPhaseShift::ClassId})
    {
        std::unique_ptr<IFunction> f(static_cast<IFunction*>(Velmo::Runtime::CreateObject(id, IFunction::InterfaceId)));
        ASSERT_NE(nullptr, f) << id;
        EXPECT_STREQ(id, f->GetTypeId());
    }
}

TEST(FilterResponseFunctions, LogPositionMapper)
{
    using Velmo::DataModel::Objects::CLogPositionMapper;
    const CLogPositionMapper mapper(2, 20.0, 22000.0);
    EXPECT_NEAR(0.0, mapper.ValueToPosition(20.0), 1e-12);
    EXPECT_NEAR(1.0, mapper.ValueToPosition(22000.0), 1e-12);
    // The midpoint of a logarithmic scale is the geometric mean, sqrt(20 * 22000), or about
    // 663.32.
    EXPECT_NEAR(0.5, mapper.ValueToPosition(663.3249580710799), 1e-9);
    EXPECT_NEAR(std::sqrt(20.0 * 22000.0), mapper.PositionToValue(0.5), 1e-9);
    // A lower bound of 0 has no logarithm, so the mapper falls back to 1 at the upper bound and 0
    // at the 5.0 tried below it.
    const CLogPositionMapper fromZero(2, 0.0, 10.0);
    EXPECT_EQ(1.0, fromZero.ValueToPosition(10.0));
    EXPECT_EQ(0.0, fromZero.ValueToPosition(5.0));
}
