#pragma once

// A cascade of 2x stages that runs a per-sample routine at 2^L times the host rate. Stage
// L - 1 converts between the host rate and twice it; stage 0 is the innermost, fastest one.
// Stages beyond the active level stay built, with their states, and serve again when the
// level rises.
//
// Threads: one at a time. Setup allocates; SetLevel, Reset and the processing do not.

#include <algorithm>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/HalfBandFilter.h"

namespace Velmo::Audio::DSP::Algorithm
{

class COversampler
{
public:
    explicit COversampler(int channels = 1, int stages = 1) { Setup(channels, stages); }

    // `stages` active stages for `channels` channels; new stages and states are zeroed, and
    // every stage is designed with 6 sections of the variant it last used.
    void Setup(int channels, int stages);
    // `level` active stages (at most the built count); stages activated again are reset, and
    // every active stage is designed with Design(count, steep ? 1 : 0).
    void SetLevel(int level, int count, bool steep);
    // Both filters of every active stage reset.
    void Reset();
    int GetLevel() const { return level; }

    // Every channel of `frame` (one per stage channel) through `transfer` at 2^k times the rate.
    template <class Transfer>
    void Process(Transfer& transfer, double* frame, int k, int channels)
    {
        if (k <= 0)
        {
            for (int c = 0; c < channels; ++c)
                frame[c] = transfer.Evaluate(frame[c]);
            return;
        }
        COversamplingStage& stage = stages[size_t(k - 1)];
        double* buffer = buffers[size_t(k - 1)].data();
        stage.Up(frame, buffer);
        Process(transfer, frame, k - 1, channels);
        Process(transfer, buffer, k - 1, channels);
        stage.Down(frame, buffer);
    }

    // One channel's sample through `routine(x)` at 2^k times the rate.
    template <class Routine>
    double ProcessOversampled(double x, int channel, int k, Routine& routine)
    {
        if (k <= 0)
            return routine(x);
        COversamplingStage& stage = stages[size_t(k - 1)];
        const double first = ProcessOversampled(stage.up.Step(x, channel), channel, k - 1, routine);
        const double second = ProcessOversampled(stage.up.Step(0.0, channel), channel, k - 1, routine);
        return stage.down.Decimate(first, second, channel);
    }

private:
    std::vector<COversamplingStage> stages;
    std::vector<std::vector<double>> buffers;
    int level = 0;
    int setupStages = 0;
};

inline void COversampler::Setup(int channels, int count)
{
    channels = std::max(channels, 0);
    count = std::max(count, 0);
    if (int(stages.size()) < count)
        stages.resize(size_t(count), COversamplingStage(channels));
    for (int s = 0; s < count; ++s)
    {
        COversamplingStage& stage = stages[size_t(s)];
        stage.SetChannelsCount(channels);
        stage.Design(CHalfBandFilter::MaxSections, stage.up.GetVariant());
    }
    buffers.resize(size_t(count));
    for (std::vector<double>& buffer : buffers)
        buffer.resize(size_t(channels), 0.0);
    level = count;
    setupStages = count;
}

inline void COversampler::SetLevel(int newLevel, int count, bool steep)
{
    // A stage built beyond the last Setup would serve the wrong channel count.
    newLevel = std::clamp(newLevel, 0, setupStages);
    for (int s = level; s < newLevel; ++s)
        stages[size_t(s)].Reset();
    level = newLevel;
    for (int s = 0; s < level; ++s)
        stages[size_t(s)].Design(count, steep ? 1 : 0);
}

inline void COversampler::Reset()
{
    for (int s = 0; s < level; ++s)
        stages[size_t(s)].Reset();
}

} // namespace Velmo::Audio::DSP::Algorithm
