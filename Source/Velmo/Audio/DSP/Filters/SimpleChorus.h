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
    // The frame loop's samples, channel after channel: the glide of the delay and the sync
    // corrections all channels share come first.
    template <int N>
    void ProcessChannels(const float* const* in, float* const* out, int samplesCount)
    {
        const double depth = params[0][Depth];
        double corrections[ChunkFrames], delays[ChunkFrames];
        for (int start = 0; start < samplesCount; start += ChunkFrames)
        {
            const int count = std::min(ChunkFrames, samplesCount - start);
            const double next = FlushTiny(currentDelay + (targetDelay - currentDelay) * delayCoefficient);
            const bool delayAtRest =
                targetDelay == currentDelay && std::bit_cast<uint64_t>(next) == std::bit_cast<uint64_t>(currentDelay);
            if (delayAtRest)
                std::fill_n(delays, count, currentDelay); // at rest: every step gives the same value
            else
                for (int k = 0; k < count; ++k)
                    delays[k] = currentDelay =
                        FlushTiny(currentDelay + (targetDelay - currentDelay) * delayCoefficient);
            const bool steady = FrameCorrections(corrections, count) && delayAtRest;
            for (int c = 0; c < N && c < int(channels.size()); ++c)
            {
                SChorusChannel& channel = channels[size_t(c)];
                const float* x = in[c] + start;
                float* y = out[c] + start;
                double* const line = channel.line.samples;
                const int mask = channel.line.mask;
                int write = channel.line.writeIndex, whole = channel.integerDelay;
                double fraction = channel.fractionalDelay;
                const double wet = channel.wetGain, dry = channel.dryGain;
                const double restDelay = delays[0];
                const auto sample = [&, x, y, line, mask, depth, wet, dry](int k, double v, double delay)
                {
                    const double d = (v * depth + 1.0) * delay;
                    whole = TruncateToInt(d);
                    fraction = d - whole;
                    write = (write + 1) & mask;
                    const double input = double(x[k]);
                    line[write] = input;
                    const int r = write - whole;
                    const double a = line[r & mask];
                    const double delayed = a + (line[(r - 1) & mask] - a) * fraction;
                    y[k] = float(delayed * wet + input * dry);
                };
                if (steady)
                    channel.lfos[activeShape].TickEachAt(corrections[0], count,
                                                         [&](int k, double v) { sample(k, v, restDelay); });
                else
                    channel.lfos[activeShape].TickEach(corrections, count,
                                                       [&](int k, double v) { sample(k, v, delays[k]); });
                FlushToZero(y, count);
                channel.line.writeIndex = write;
                channel.integerDelay = whole;
                channel.fractionalDelay = fraction;
            }
        }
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
