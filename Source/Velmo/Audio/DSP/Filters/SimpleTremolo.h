#pragma once

// "Tremolo": every channel's amplitude follows its sine LFO, squared: the factor runs from
// (1 - Depth)^2 at the LFO's trough to 1 at its crest.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include <algorithm>

#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/Filters/LFOEffect.h"

namespace Velmo::Audio::DSP::Filters
{

struct STremoloChannel
{
    Algorithm::CLFO lfo{LFOEffectParams::TableSize};
};

class CSimpleTremolo : public TLFOEffect<CSimpleTremolo, STremoloChannel, 7>
{
public:
    struct Config
    {
        int channels = 2;
    };
    enum
    {
        Depth,
        Rate,
        SyncRate,
        Spread,
        Sync,
        Dephase,
        Gain
    };
    static constexpr int RateIndex = Rate, SyncRateIndex = SyncRate, SpreadIndex = Spread, SyncIndex = Sync,
                         DephaseIndex = Dephase, GainIndex = Gain;
    static constexpr double OutputSign = 1.0;
    // Steady contiguous blocks go channel after channel (ProcessChannels).
    static constexpr bool HasChannelForm = true;

    explicit CSimpleTremolo(const Config& config);
    // Two channels.
    CSimpleTremolo();
    CSimpleTremolo(const CSimpleTremolo& source) = default;
    CSimpleTremolo& operator=(const CSimpleTremolo&) = delete;

    IFilter* Clone() const override { return new CSimpleTremolo(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

private:
    friend class TLFOEffect<CSimpleTremolo, STremoloChannel, 7>;

    void StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set)
    {
        set[Depth] = values.GetValue(Depth) * 0.01 * 0.5;
    }
    void UpdateDerived()
    {
        if (!channels.empty())
            UpdateLFOs(true);
    }
    void ProcessFrame(double* frame);
    // The frame loop's samples, the channels side by side (their LFO phase chains overlap);
    // the output flush is a pass of its own over each chunk, which vectorizes.
    template <int N>
    void ProcessChannels(const float* const* in, float* const* out, int samplesCount)
    {
        const double depth = params[0][Depth], gain = params[0][Gain];
        // InitCore gives each of the block's channels an LFO; without them nothing is touched.
        if (int(channels.size()) < N)
            return;
        Algorithm::CLFO* lfos[N];
        for (int c = 0; c < N; ++c)
            lfos[c] = &channels[size_t(c)].lfo;
        double corrections[ChunkFrames];
        for (int start = 0; start < samplesCount; start += ChunkFrames)
        {
            const int count = std::min(ChunkFrames, samplesCount - start);
            const bool steady = FrameCorrections(corrections, count);
            const float* x[N];
            float* y[N];
            for (int c = 0; c < N; ++c)
            {
                x[c] = in[c] + start;
                y[c] = out[c] + start;
            }
            const auto sample = [&x, &y, depth, gain](int k, int c, double v)
            {
                const double m = double(float(v - 1.0)) * depth + 1.0;
                y[c][k] = float(m * m * gain * double(x[c][k]));
            };
            if (steady)
                Algorithm::CLFO::TickEachOfAt<N>(lfos, corrections[0], count, sample);
            else
                Algorithm::CLFO::TickEachOf<N>(lfos, corrections, count, sample);
            for (int c = 0; c < N; ++c)
                FlushToZero(y[c], count);
        }
    }
    double PhaseTerm() const { return params[0][Dephase] * params[0][Sync] * params[0][Sync]; }
    double DisplayPhaseTerm() const { return params[0][Dephase] * params[0][Sync]; }
    Algorithm::CLFO& ActiveLFO(STremoloChannel& channel) { return channel.lfo; }
    void InitChannel(STremoloChannel& channel) { channel.lfo.FillSine(-1.0f, 1.0f); }
};

} // namespace Velmo::Audio::DSP::Filters
