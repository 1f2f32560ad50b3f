/*
 * Checks an effect whose rotor turns with the audio it processes: its filter bypass, how its speed
 * glides and brakes, and how its angle is saved and restored. Helpers build a full parameter list,
 * start the rotor with it and push blocks through, after which the tests read speed, phase and
 * angle. Time passes only through processed blocks, 480 samples being 10 ms at 48000 Hz, and the
 * rotor's phase and speed carry over from one block to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "LFOTestSupport.h"
#include "Velmo/Audio/DSP/Filters/Rotator.h"
#include "Velmo/Serialization/MemDataObject.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CRotator;
using Velmo::Audio::DSP::Filters::CRotatorState;

namespace
{
constexpr double RotorRate = 48000.0;

// Param vector with the defaults, then the given overrides.
std::vector<double> RotorParams(std::initializer_list<std::pair<int, double>> overrides)
{
    // Every call starts from the whole default list, so a parameter that is not named goes back to
    // its default: leaving out R::Brake releases the brake. An index must lie within the 19
    // entries.
    std::vector<double> v = {20, 100, 5000, 0, 0, 0, 0, 60, 300, 13, 7, 0, 0, 100, 0, 100, 0, 0, 0};
    for (const auto& [index, value] : overrides)
        v[size_t(index)] = value;
    return v;
}

void StartRotor(CRotator& rotor, const std::vector<double>& values, int channels = 1)
{
    CFilterInitConfig config = EffectConfig(4800);
    config.inputsCount = config.outputsCount = channels;
    rotor.Init(RotorRate, config);
    SetParams(rotor, values);
    rotor.ResetDSP();
}

std::vector<float> RunRotor(CRotator& rotor, const std::vector<float>& x, int channels = 1,
                            const ITransportInfo* transport = nullptr)
{
    const int n = int(x.size());
    Buffers in(channels, n), out(channels, n);
    for (int c = 0; c < channels; ++c)
        in.Fill(c, x);
    CFilterProcessContext context = MakeContext(&in, &out, n);
    context.transport = transport;
    rotor.Process(context);
    return std::vector<float>(out[0], out[0] + n);
}

std::vector<float> Noise(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    unsigned s = 1;
    for (float& v : x)
    {
        // Unsigned arithmetic wraps, so the sequence is the same in each run. The shift leaves 23
        // bits, 0 to 8388607, which the next line moves and scales into -1 up to just below 1.
        s = s * 1664525u + 1013904223u;
        v = float(int(s >> 9) - (1 << 22)) / float(1 << 22);
    }
    return x;
}

double Angle(CRotator& rotor)
{
    // Needed before the read below, which returns what the last update stored.
    rotor.UpdateOutputParams();
    return rotor.GetSecondaryOutputParamValues().GetValue(1);
}

struct CPartialStream : Velmo::Serialization::CMemDataObject
{
    bool IsPartial() const override { return true; }
};
} // namespace

TEST(Rotator, HiCutCeilingBypassesTheLowPass)
{
    using R = CRotator;
    const std::vector<float> x = Noise(2000);
    // No tremolo, no Doppler: the wet path is the input, filtered only by the hi cut.
    CRotator open;
    // At 22000 the samples must come through bit for bit; one step lower, at 21999, the filter
    // runs and changes them.
    StartRotor(open, RotorParams({{R::Tremolo, 0}, {R::Doppler, 0}, {R::HiCut, 22000}}));
    EXPECT_EQ(RunRotor(open, x), x);

    CRotator filtered;
    StartRotor(filtered, RotorParams({{R::Tremolo, 0}, {R::Doppler, 0}, {R::HiCut, 21999}}));
    const std::vector<float> y = RunRotor(filtered, x);
    double difference = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        difference += std::fabs(y[i] - x[i]);
    EXPECT_GT(difference, 1.0);
}

TEST(Rotator, SpeedGlidesWithAccelAndBrakeStopsAtOnce)
{
    using R = CRotator;
    CRotator rotor;
    StartRotor(rotor, RotorParams({{R::Accel, 1}, {R::Decel, 0}})); // Slow: 1 turn a second
    RunRotor(rotor, std::vector<float>(480));
    EXPECT_DOUBLE_EQ(rotor.GetCurrentSpeed(), 1.0);

    SetParams(rotor, RotorParams({{R::Accel, 1}, {R::Decel, 0}, {R::Speed, 1}})); // Fast: 5
    // 100 blocks of 480 samples make one second, the glide time set by Accel, so the speed should
    // reach 4.6.
    for (int b = 0; b < 100; ++b)
        RunRotor(rotor, std::vector<float>(480));
    EXPECT_NEAR(rotor.GetCurrentSpeed(), 1.0 + 0.9 * 4.0, 1e-3) << "90 % of the way in 1 s";

    SetParams(rotor, RotorParams({{R::Accel, 1}, {R::Decel, 0}, {R::Speed, 0}}));
    RunRotor(rotor, std::vector<float>(1));
    EXPECT_DOUBLE_EQ(rotor.GetCurrentSpeed(), 1.0) << "Decel 0 switches at once";

    // Brake: stops at once, the angle holds and is what the state saves.
    SetParams(rotor, RotorParams({{R::Accel, 1}, {R::Brake, 1}}));
    // Read before any block is processed: the brake works as soon as it is set.
    EXPECT_EQ(rotor.GetCurrentSpeed(), 0.0);
    RunRotor(rotor, std::vector<float>(480));
    const double angle = Angle(rotor);
    RunRotor(rotor, std::vector<float>(4800));
    EXPECT_DOUBLE_EQ(Angle(rotor), angle);
    rotor.SaveDSPState();
    auto* state = dynamic_cast<CRotatorState*>(rotor.GetDSPState());
    ASSERT_NE(state, nullptr);
    EXPECT_NEAR(state->position * 360.0, angle, 1e-3) << "a cosine rotor's angle is 360 x its turn";

    // Brake off: accelerates from 0.
    SetParams(rotor, RotorParams({{R::Accel, 1}}));
    // 10 ms into a glide that takes a second, so the speed has left 0 but is far below its target
    // of 1.
    RunRotor(rotor, std::vector<float>(480));
    EXPECT_GT(rotor.GetCurrentSpeed(), 0.0);
    EXPECT_LT(rotor.GetCurrentSpeed(), 0.5);
    // `state` still points at the object the effect saves into, so this save shows through it.
    rotor.SaveDSPState();
    EXPECT_EQ(state->position, -1.0) << "a turning rotor saves nothing";
}

TEST(Rotator, RestoredAngleWaitsForTheBrake)
{
    using R = CRotator;
    CRotator rotor;
    StartRotor(rotor, RotorParams({}), 2);
    auto* state = dynamic_cast<CRotatorState*>(rotor.GetDSPState());
    state->position = 0.25;
    rotor.RestoreDSPState();
    // A turn a second for 10 ms gives 0.01; the restored quarter turn must not show in the phase
    // until the brake is on.
    RunRotor(rotor, std::vector<float>(480), 2);
    EXPECT_NEAR(rotor.GetChannels()[0].rotor.A.GetNormalizedPhase(0), 480.0 / 48000.0, 1e-9) << "still turning";

    SetParams(rotor, RotorParams({{R::Brake, 1}}));
    RunRotor(rotor, std::vector<float>(480), 2);
    for (const auto& channel : rotor.GetChannels())
    {
        // A turn is 4096 phase units, so the restored 0.25 becomes 1024, and 0.25 x 360 gives the
        // 90 degrees below.
        EXPECT_DOUBLE_EQ(channel.rotor.A.phase, 1024.0);
        EXPECT_DOUBLE_EQ(channel.rotor.B.phase, 1024.0);
    }
    EXPECT_NEAR(Angle(rotor), 90.0, 1e-3);

    // Every change of "Reset LFO" restarts the rotors.
    SetParams(rotor, RotorParams({{R::Brake, 1}, {R::ResetLFO, 100}}));
    EXPECT_EQ(rotor.GetChannels()[1].rotor.A.phase, 0.0);
    // ResetLFO stays at 100, which is no change, so the phase runs on; going back to 0 afterwards
    // is a change and restarts it.
    SetParams(rotor, RotorParams({{R::ResetLFO, 100}}));
    RunRotor(rotor, std::vector<float>(480), 2);
    EXPECT_GT(rotor.GetChannels()[0].rotor.A.phase, 0.0);
    SetParams(rotor, RotorParams({{R::ResetLFO, 0}}));
    EXPECT_EQ(rotor.GetChannels()[0].rotor.A.phase, 0.0);
}

TEST(Rotator, SpreadReverseSyncAndSilence)
{
    using R = CRotator;
    for (const double reverse : {0.0, 1.0})
    {
        CRotator rotor;
        StartRotor(rotor, RotorParams({{R::Spread, 100}, {R::Reverse, reverse}}), 2);
        RunRotor(rotor, std::vector<float>(8), 2);
        const double sign = reverse == 0.0 ? 1.0 : -1.0;
        // 1024 is a quarter turn each way, which puts the two channels half a turn apart;
        // reversing swaps the signs.
        EXPECT_DOUBLE_EQ(rotor.GetChannels()[0].rotor.A.offset, sign * 1024.0) << reverse;
        EXPECT_DOUBLE_EQ(rotor.GetChannels()[1].rotor.A.offset, -sign * 1024.0) << reverse;
    }

    // Sync, Speed 0, "1/4" at 120 bpm: one turn a quarter note.
    CRotator synced;
    StartRotor(synced, RotorParams({{R::Sync, 1}}));
    CSettableTransport transport;
    RunRotor(synced, std::vector<float>(480), 1, &transport);
    // A quarter note at 120 bpm lasts 0.5 s, hence 2 turns a second.
    EXPECT_DOUBLE_EQ(synced.GetTargetSpeed(), 2.0);
    EXPECT_DOUBLE_EQ(synced.GetCurrentSpeed(), 2.0);

    // Silent blocks: zero outputs while the rotor keeps turning.
    CRotator rotor;
    StartRotor(rotor, RotorParams({}));
    // Filled with 3.0 to show that the zeros are written, not left over.
    Buffers silence(1, 480), out(1, 480, 3.0f);
    silence.streams[0].SetSilent(true);
    const CFilterProcessContext context = MakeContext(&silence, &out, 480);
    ASSERT_TRUE(rotor.NeedsProcessing(context));
    rotor.ProcessSilence(context);
    EXPECT_EQ(out.At(0, 100), 0.0f);
    EXPECT_NEAR(rotor.GetChannels()[0].rotor.A.GetNormalizedPhase(0), 0.01, 1e-9);
}

TEST(Rotator, StateStreamsAndHostileValues)
{
    // Before Init there is no rotor: the outputs read the middle and the start of a turn, and
    // nothing is saved.
    CRotator idle;
    idle.UpdateOutputParams();
    EXPECT_EQ(idle.GetSecondaryOutputParamValues().GetValue(0), 50.0);
    EXPECT_EQ(idle.GetSecondaryOutputParamValues().GetValue(1), 90.0);
    idle.SaveDSPState();
    EXPECT_EQ(dynamic_cast<CRotatorState*>(idle.GetDSPState())->position, -1.0);

    CRotatorState saved;
    saved.position = 0.625;
    Velmo::Serialization::CMemDataObject stream;
    ASSERT_TRUE(saved.Serialize(stream));
    CRotatorState loaded;
    EXPECT_TRUE(loaded.DeSerialize(stream));
    EXPECT_EQ(loaded.position, 0.625);

    // Missing: kept on a partial stream, else -1 and a failure.
    CPartialStream partial;
    EXPECT_TRUE(loaded.DeSerialize(partial));
    EXPECT_EQ(loaded.position, 0.625);
    Velmo::Serialization::CMemDataObject empty;
    EXPECT_FALSE(loaded.DeSerialize(empty));
    EXPECT_EQ(loaded.position, -1.0);

    // From 0 up to but not including 1 is kept as stored. Negative values become -1 and still
    // load, while 1 and above, NaN and infinity become -1 and fail.
    const struct
    {
        double stored, position;
        bool ok;
    } cases[] = {{0.0, 0.0, true}, {-1.0, -1.0, true}, {-7.5, -1.0, true}, {1.0, -1.0, false},
                 {1e300, -1.0, false}, {NAN, -1.0, false}, {INFINITY, -1.0, false}};
    for (const auto& c : cases)
    {
        Velmo::Serialization::CMemDataObject hostile;
        hostile.WriteDouble("position", c.stored);
        CRotatorState state;
        // A valid start value, so that a load which leaves the member alone would be noticed.
        state.position = 0.5;
        EXPECT_EQ(state.DeSerialize(hostile), c.ok) << c.stored;
        EXPECT_EQ(state.position, c.position) << c.stored;
    }
}
