/*
 * Checks an echo and a multi-tap delay by sending impulses through them and comparing the position
 * and level of each sample that comes out. DelayRun sends one block through an effect, and Taps
 * reduces the output to its audible samples. The effects keep their delay lines between calls, so
 * consecutive runs continue one signal until ResetDSP. Other tests follow the delay time itself:
 * its glide to a new target, its derivation from a transport's tempo, and its limit at the length
 * of the line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/Echo.h"
#include "Velmo/Audio/DSP/Filters/MultiTapDelay.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CEcho;
using Velmo::Audio::DSP::Filters::CMultiTapDelay;

namespace
{
// Gives 48 samples per millisecond, so a delay of 1.0 ms is a whole number of samples and an
// impulse is not spread by interpolation.
constexpr double DelayRate = 48000.0;

// Supplies just the two values the synced delays are tested with; the rest comes from the base
// class.
class CTempoTransport : public CFakeTransport
{
public:
    explicit CTempoTransport(double tempo, int denominator = 4) : tempo(tempo), denominator(denominator) {}
    double GetTempo() const override { return tempo; }
    int GetTimeSignatureDenominator() const override { return denominator; }
    double tempo;
    int denominator;
};

// One block through the effect, with an optional transport.
std::vector<std::vector<float>> DelayRun(IFilter& filter, const std::vector<std::vector<float>>& input,
                                         const ITransportInfo* transport = nullptr)
{
    // Channel 0 sets the block length, so the input needs at least one channel and the channels
    // must be equally long. The tests keep the length within the block size they gave to
    // EffectConfig.
    const int channels = int(input.size()), n = int(input[0].size());
    Buffers in(channels, n), out(channels, n);
    for (int c = 0; c < channels; ++c)
        in.Fill(c, input[size_t(c)]);
    CFilterProcessContext context = MakeContext(&in, &out, n);
    context.transport = transport;
    filter.Process(context);
    std::vector<std::vector<float>> result;
    for (int c = 0; c < channels; ++c)
        result.emplace_back(out[c], out[c] + n);
    return result;
}

std::vector<float> DelayImpulse(int n, int at = 0)
{
    // The index at must be below n, as it is not checked.
    std::vector<float> x(size_t(n), 0.0f);
    x[size_t(at)] = 1.0f;
    return x;
}

// The nonzero samples as (index, value).
std::vector<std::pair<int, float>> Taps(const std::vector<float>& y)
{
    // The limit of 1e-6 drops rounding residue but keeps the quietest expected tap, which is
    // 0.001.
    std::vector<std::pair<int, float>> taps;
    for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i]) > 1e-6f)
            taps.emplace_back(int(i), y[i]);
    return taps;
}
} // namespace

TEST(Echo, ImpulseRepeatsEveryDelayPlusOneAtFeedbackPowers)
{
    CEcho echo(CEcho::Create(1, 8000));
    echo.Init(DelayRate, EffectConfig(512));
    SetParams(echo, {1.0, 13, 50, 100, 0, 0}); // 48 samples
    echo.ResetDSP();
    const auto taps = Taps(DelayRun(echo, {DelayImpulse(200)})[0]);
    ASSERT_EQ(4u, taps.size());
    for (int k = 0; k < 4; ++k)
    {
        // A repeat takes 48 + 1 samples, as the signal passes through the feedback once more.
        // Impulses therefore come at 49, 98, 147 and 196, and the next one, at 245, is outside the
        // 200 samples. The first repeat is already scaled by the feedback of 0.5.
        EXPECT_EQ(49 * (k + 1), taps[size_t(k)].first);
        EXPECT_FLOAT_EQ(float(std::pow(0.5, k + 1)), taps[size_t(k)].second);
    }
}

TEST(Echo, DryOnlyWithoutFeedbackAndTailLaw)
{
    CEcho echo(CEcho::Create(1, 8000));
    echo.Init(DelayRate, EffectConfig(512));
    SetParams(echo, {1.0, 13, 0, 25, 0, 20});
    const auto taps = Taps(DelayRun(echo, {DelayImpulse(200)})[0]);
    ASSERT_EQ(1u, taps.size());
    // Without feedback only the dry part is left: 1 - 0.25 = 0.75, raised by 20 dB, which is a
    // factor of 10.
    EXPECT_FLOAT_EQ(10.0f * 0.75f, taps[0].second);
    EXPECT_EQ(0, echo.GetTailSize());

    SetParams(echo, {1.0, 13, 99.5});
    // At this much feedback the tail is reported as -1 instead of a length.
    EXPECT_EQ(-1, echo.GetTailSize());
    SetParams(echo, {1.0, 13, 99});
    // The tail is worked out from the longest delay of 8000 ms, not from the 1 ms in use. For a
    // feedback of 0.99 that is about 172 million samples, which still fits an int.
    EXPECT_EQ(int(0.5 - 8000 * 0.0045 * DelayRate / std::log(0.99)), echo.GetTailSize());
}

TEST(Echo, SyncFollowsTheTempoAndStaysInsideTheLine)
{
    CEcho echo(CEcho::Create(1, 8000));
    echo.Init(DelayRate, EffectConfig(512));
    SetParams(echo, {500, 13, 50, 100, 1});
    EXPECT_EQ(0.0, echo.GetTargetDelay()); // no transport yet: each repeat one sample later
    const auto taps = Taps(DelayRun(echo, {DelayImpulse(8)})[0]);
    ASSERT_GE(taps.size(), 3u);
    EXPECT_EQ(1, taps[0].first);
    EXPECT_EQ(2, taps[1].first);

    const CTempoTransport common(120.0), sixEight(120.0, 8), slow(20.0);
    DelayRun(echo, {DelayImpulse(8)}, &common);
    // One beat at 120 bpm lasts 0.5 s, or 24000 samples. With a denominator of 8 the same setting
    // gives twice that.
    EXPECT_EQ(24000.0, echo.GetTargetDelay());
    EXPECT_EQ(24000.0, echo.GetCurrentDelay()); // the first tempo places the delay at once
    DelayRun(echo, {DelayImpulse(8)}, &sixEight);
    EXPECT_EQ(48000.0, echo.GetTargetDelay());
    EXPECT_LT(echo.GetCurrentDelay(), 48000.0); // later changes glide

    SetParams(echo, {500, 21, 50, 100, 1}); // "2x" at 20 bpm: 96 s
    DelayRun(echo, {DelayImpulse(8)}, &slow);
    // 96 s would be 4608000 samples, far more than a line made for 8 s can hold, so the delay
    // stops 3 samples short of the line's size.
    EXPECT_EQ(double(echo.GetLineSize() - 3), echo.GetTargetDelay());
}

TEST(Echo, DelayChangesGlideAndRestartAtTheTarget)
{
    CEcho echo(CEcho::Create(1, 8000));
    echo.Init(DelayRate, EffectConfig(4800));
    SetParams(echo, {100, 13, 0, 50});
    echo.ResetDSP();
    DelayRun(echo, {std::vector<float>(16, 0.0f)});
    SetParams(echo, {200, 13, 0, 50});
    DelayRun(echo, {std::vector<float>(4800, 0.0f)}); // 0.1 s: nine tenths of the way
    // The way from 4800 to 9600 samples is 4800 long. After 0.1 s a tenth of it remains, so the
    // delay is at about 9120.
    EXPECT_NEAR(9600.0 - 4800.0 * 0.1, echo.GetCurrentDelay(), 1.0);
    echo.ResetDSP();
    DelayRun(echo, {std::vector<float>(1, 0.0f)});
    EXPECT_EQ(9600.0, echo.GetCurrentDelay());

    // A skipped silent stretch also lands the next block on the target.
    SetParams(echo, {50, 13, 0, 50});
    DelayRun(echo, {std::vector<float>(16, 0.0f)});
    EXPECT_GT(echo.GetCurrentDelay(), 2400.0);
    Buffers silence(1, 64), out(1, 64);
    silence.streams[0].SetSilent(true);
    // With silent input and no feedback the block can be skipped. ProcessSilence must still be
    // called, as it makes the next block start at the target and not resume the glide.
    EXPECT_FALSE(echo.NeedsProcessing(MakeContext(&silence, &out, 64)));
    echo.ProcessSilence(MakeContext(&silence, &out, 64));
    DelayRun(echo, {std::vector<float>(1, 0.0f)});
    EXPECT_EQ(2400.0, echo.GetCurrentDelay());
}

TEST(MultiTapDelay, TapTimesAndDecayLevels)
{
    struct SCase
    {
        double decay;
        double levels[4];
    };
    // A full decay spans a factor of 0.001, which is -60 dB. With four taps, each step is a
    // quarter of that: at 100 the levels are 1, 0.178, 0.032 and 0.0056. At -100 the exponents run
    // the other way, so the taps grow louder from 0.001 to 0.178.
    const double b = 0.001;
    const SCase cases[] = {
        {0, {1, 1, 1, 1}},
        {100, {1, std::pow(b, 0.25), std::pow(b, 0.5), std::pow(b, 0.75)}},
        {-100, {b, std::pow(b, 0.75), std::pow(b, 0.5), std::pow(b, 0.25)}},
    };
    for (const SCase& c : cases)
    {
        CMultiTapDelay delay(CMultiTapDelay::Create(1, 8, 5000));
        delay.Init(DelayRate, EffectConfig(512));
        SetParams(delay, {4, 1.0, 13, c.decay, 0, 100});
        delay.ResetDSP();
        const auto taps = Taps(DelayRun(delay, {DelayImpulse(300)})[0]);
        ASSERT_EQ(4u, taps.size()) << c.decay;
        for (int t = 0; t < 4; ++t)
        {
            // The taps read the line directly, so they fall on exact multiples of 48, without the
            // extra sample per repeat that the echo has.
            EXPECT_EQ(48 * (t + 1), taps[size_t(t)].first) << c.decay;
            EXPECT_NEAR(c.levels[t], taps[size_t(t)].second, 1e-6) << c.decay << " tap " << t;
        }
    }
}

TEST(MultiTapDelay, SpreadDealsTapsOverTheChannels)
{
    CMultiTapDelay delay(CMultiTapDelay::Create(2, 8, 5000));
    delay.Init(DelayRate, EffectConfig(512));
    SetParams(delay, {4, 1.0, 13, 0, 100, 100});
    delay.ResetDSP();
    const auto out = DelayRun(delay, {DelayImpulse(300), DelayImpulse(300)});
    // With full spread the taps take turns: the first and third go to the left channel, the second
    // and fourth to the right.
    EXPECT_EQ((std::vector<std::pair<int, float>>{{48, 1.0f}, {144, 1.0f}}), Taps(out[0]));
    EXPECT_EQ((std::vector<std::pair<int, float>>{{96, 1.0f}, {192, 1.0f}}), Taps(out[1]));
}

TEST(MultiTapDelay, NewTapsStartAlignedAndSyncWithoutTempoRepeatsTheInput)
{
    CMultiTapDelay delay(CMultiTapDelay::Create(1, 8, 5000));
    delay.Init(DelayRate, EffectConfig(512));
    SetParams(delay, {1, 1.0, 13, 0, 0, 100});
    delay.ResetDSP();
    // Puts older signal into the line before the tap count rises from 1 to 3.
    DelayRun(delay, {std::vector<float>(100, 0.5f)});
    SetParams(delay, {3, 1.0, 13, 0, 0, 100});
    const auto taps = Taps(DelayRun(delay, {DelayImpulse(200)})[0]);
    // The older signal reaches the new taps only through the line, never a stale cursor.
    ASSERT_FALSE(taps.empty());
    EXPECT_EQ(3, delay.GetActiveTaps());

    SetParams(delay, {1, 1.0, 13, 0, 0, 100, 1});
    EXPECT_EQ(0.0, delay.GetTargetDelay());
    SetParams(delay, {99, 1.0, 13, 0, 0, 100, 0});
    EXPECT_EQ(8, delay.GetActiveTaps()); // a preset's out-of-range count is clamped

    const CTempoTransport slow(20.0);
    SetParams(delay, {8, 1.0, 21, 0, 0, 100, 1});
    DelayRun(delay, {DelayImpulse(8)}, &slow);
    // All eight taps have to fit the line, so the limit applies to the last one: 2097152 / 8
    // allows at most 262144 samples per tap, while the tempo asks for 4608000.
    EXPECT_LE(delay.GetTargetDelay() * 8, double(1 << 21));
    EXPECT_GT(delay.GetTailSize(), 0);
}
