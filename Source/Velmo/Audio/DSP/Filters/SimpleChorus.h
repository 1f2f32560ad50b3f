#pragma once

// "Chorus": every channel goes through a short delay line whose delay is modulated around
// an average by the channel's LFO (sine or triangle), mixed with the dry signal. Changes of
// "Delay" glide; a change of "Shape" continues the new table from the old one's phase.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/Filters/LFOEffect.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

struct SChorusChannel
{
    SChorusChannel() : lfos{Algorithm::CLFO(LFOEffectParams::TableSize), Algorithm::CLFO(LFOEffectParams::TableSize)} {}

    // 0 the sine, 1 the triangle.
    Algorithm::CLFO lfos[2];
    double dryGain = 1.0;
    double wetGain = 0.0;
    double fractionalDelay = 0.0;
    int integerDelay = 0;
    Core::TCircularBuffer<double> line;
};

class CSimpleChorus : public TLFOEffect<CSimpleChorus, SChorusChannel, 10>
{
public:
    struct Config
    {
        int channels = 2;
    };
    enum
    {
        Delay,
        Depth,
        Rate,
        SyncRate,
        Shape,
        Spread,
        DryWet,
        Sync,
        Dephase,
        Gain
    };
    static constexpr int RateIndex = Rate, SyncRateIndex = SyncRate, SpreadIndex = Spread, SyncIndex = Sync,
                         DephaseIndex = Dephase, GainIndex = Gain;
    static constexpr double OutputSign = 1.0;
    // Steady contiguous blocks go channel after channel (ProcessChannels).
    static constexpr bool HasChannelForm = true;

    explicit CSimpleChorus(const Config& config);
    // Two channels.
    CSimpleChorus();
    CSimpleChorus(const CSimpleChorus& source) = default;
    CSimpleChorus& operator=(const CSimpleChorus&) = delete;

    IFilter* Clone() const override { return new CSimpleChorus(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // Enough for the longest modulated delay.
    int GetTailSize() const override { return int(2.0 * currentDelay + 0.5); }

    double GetCurrentDelay() const { return currentDelay; }
    int GetActiveShape() const { return activeShape; }

private:
    friend class TLFOEffect<CSimpleChorus, SChorusChannel, 10>;

    void StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    // The frame loop's samples, the channels side by side (their LFO phase chains overlap):
    // the glide of the delay and the sync corrections all channels share come first; the
    // output flush is a pass of its own over each chunk, which vectorizes.
    template <int N>
    void ProcessChannels(const float* const* in, float* const* out, int samplesCount)
    {
        // InitCore gives each of the block's channels a line; without them nothing is touched.
        if (int(channels.size()) < N)
            return;
        const double depth = params[0][Depth];
        Algorithm::CLFO* lfos[N];
        double* line[N];
        int mask[N], write[N], whole[N];
        double fraction[N], wet[N], dry[N];
        for (int c = 0; c < N; ++c)
        {
            SChorusChannel& channel = channels[size_t(c)];
            lfos[c] = &channel.lfos[activeShape];
            line[c] = channel.line.samples;
            mask[c] = channel.line.mask;
            write[c] = channel.line.writeIndex;
            whole[c] = channel.integerDelay;
            fraction[c] = channel.fractionalDelay;
            wet[c] = channel.wetGain;
            dry[c] = channel.dryGain;
        }
        double corrections[ChunkFrames], delays[ChunkFrames];
        for (int start = 0; start < samplesCount; start += ChunkFrames)
        {
            const int count = std::min(ChunkFrames, samplesCount - start);
            const double next = FlushTiny(currentDelay + (targetDelay - currentDelay) * delayCoefficient);
            const bool delayAtRest =
                targetDelay == currentDelay && std::bit_cast<uint64_t>(next) == std::bit_cast<uint64_t>(currentDelay);
            const bool correctionsAtRest = FrameCorrections(corrections, count);
            const bool steady = correctionsAtRest && delayAtRest;
            if (correctionsAtRest && !steady)
                std::fill_n(corrections + 1, count - 1, corrections[0]);
            if (delayAtRest)
            {
                if (!steady)
                    std::fill_n(delays, count, currentDelay); // at rest: every step gives the same value
            }
            else
                for (int k = 0; k < count; ++k)
                    delays[k] = currentDelay =
                        FlushTiny(currentDelay + (targetDelay - currentDelay) * delayCoefficient);
            const float* x[N];
            float* y[N];
            for (int c = 0; c < N; ++c)
            {
                x[c] = in[c] + start;
                y[c] = out[c] + start;
            }
            const auto sample = [&](int k, int c, double v, double delay)
            {
                const double d = (v * depth + 1.0) * delay;
                whole[c] = TruncateWithoutBranches(d);
                fraction[c] = d - whole[c];
                write[c] = (write[c] + 1) & mask[c];
                const double input = double(x[c][k]);
                line[c][write[c]] = input;
                const int r = write[c] - whole[c];
                const double a = line[c][r & mask[c]];
                const double delayed = a + (line[c][(r - 1) & mask[c]] - a) * fraction[c];
                y[c][k] = float(delayed * wet[c] + input * dry[c]);
            };
            if (steady)
            {
                const double restDelay = currentDelay;
                Algorithm::CLFO::TickEachOfAt<N>(lfos, corrections[0], count,
                                                 [&](int k, int c, double v) { sample(k, c, v, restDelay); });
            }
            else
                Algorithm::CLFO::TickEachOf<N>(lfos, corrections, count,
                                               [&](int k, int c, double v) { sample(k, c, v, delays[k]); });
            for (int c = 0; c < N; ++c)
                FlushToZero(y[c], count);
        }
        for (int c = 0; c < N; ++c)
        {
            SChorusChannel& channel = channels[size_t(c)];
            channel.line.writeIndex = write[c];
            channel.integerDelay = whole[c];
            channel.fractionalDelay = fraction[c];
        }
    }
    // TruncateToInt's result (NaN 0, saturated at the int range) as selects instead of branches.
    static int TruncateWithoutBranches(double value)
    {
        const double clamped = std::min(std::max(value, -2147483648.0), 2147483647.0);
        return int(value == value ? clamped : 0.0);
    }
    double PhaseTerm() const { return (params[0][Dephase] + 0.25) * params[0][Sync]; }
    Algorithm::CLFO& ActiveLFO(SChorusChannel& channel) { return channel.lfos[activeShape]; }
    void InitChannel(SChorusChannel& channel);
    void InitEffect();
    void ResetEffect();
    void SkipEffect(int) { primed = false; }
    void BeforeFrames();
    void SetDelays(double delay);

    double delayCoefficient = 1.0;
    double currentDelay = 0.0;
    double targetDelay = 0.0;
    bool primed = false;
    int activeShape = 0;
};

} // namespace Velmo::Audio::DSP::Filters
