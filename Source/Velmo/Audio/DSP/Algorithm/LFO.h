#pragma once

// The wave-table oscillator of the modulation effects: a table of N floats (N a power of two)
// read with linear interpolation at a phase that advances by `increment` entries per sample.
// The phase grows inside a block and is wrapped into (-N, N) once per block; `offset` is
// added on every read and never accumulated. Plain data: tables are filled at
// initialisation, everything else runs on the audio thread without allocating.

#include <cmath>

#include "Velmo/Audio/DSP/Algorithm/CircularAudioBuffer.h"

namespace Velmo::Audio::DSP::Algorithm
{

class CLFO
{
public:
    // Table of tableSize entries (rounded up to a power of two), zeroed.
    explicit CLFO(int tableSize = 4096);
    CLFO(const CLFO& source) = default;
    CLFO& operator=(const CLFO& source) = default;
    virtual ~CLFO() = default;

    // (sin + 1) * (max - min) / 2 + min over one cycle.
    void FillSine(float min, float max);
    // 0 up to 1, down to -1, up to 0 in straight lines.
    void FillTriangle();
    // table[i] = fn(i / N).
    void FillFromFunction(double (*fn)(double));

    void Wrap() { phase = std::fmod(phase, double(table.GetSize())); }
    void Advance(int n) { phase = std::fmod(n * increment + phase, double(table.GetSize())); }
    void SetPhaseFromSamples(long long n) { phase = double(n) * increment; }
    double SetNormalizedPhase(double x) { return phase = table.GetSize() * x; }
    // The phase `ahead` samples from now as a fraction of the table.
    double GetNormalizedPhase(double ahead) const;
    // Samples into the current cycle `ahead` samples from now; 0 while the LFO stands still.
    double GetPhaseInSamples(double ahead) const;

    // The interpolated table value at read position p (in entries, may be negative).
    double ReadAt(double p) const
    {
        const int i = int(p);
        const float f = float(p - i);
        const float* t = table.GetData();
        const int m = table.GetMask();
        const float a = t[i & m];
        const float b = t[(i + 1) & m];
        return double(a + (b - a) * f);
    }

    // One sample: reads at phase + offset + increment * correction, then advances.
    double Tick(double correction)
    {
        const double p = phase + offset + increment * correction;
        phase += increment;
        return ReadAt(p);
    }

    // Tick(corrections[k]) of each of N LFOs for k in 0..count-1, frame after frame so that
    // their phase chains overlap, handing each value to use(k, c, value) for lfos[c]. The
    // phases are kept in locals meanwhile, so stores through `use` never make them reload.
    // (Forced inline, like the two below: the caller's per-channel locals that `use` touches
    // then stay in registers.)
    template <int N, class Use>
    [[gnu::always_inline]] static void TickEachOf(CLFO* const* lfos, const double* corrections, int count, Use use)
    {
        TickSideBySide<N>(lfos, count, [corrections](int, double step, int k) { return step * corrections[k]; }, use);
    }
    // TickEachOf with the same correction for every tick (the same values: its product with
    // each increment is taken once).
    template <int N, class Use>
    [[gnu::always_inline]] static void TickEachOfAt(CLFO* const* lfos, double correction, int count, Use use)
    {
        double shift[N];
        for (int c = 0; c < N; ++c)
            shift[c] = lfos[c]->increment * correction;
        TickSideBySide<N>(lfos, count, [&shift](int c, double, int) { return shift[c]; }, use);
    }

    int GetTableSize() const { return table.GetSize(); }
    const CCircularAudioBuffer& GetTable() const { return table; }

    // Table entries per sample.
    double increment = 0.0;
    // Read offset, in table entries.
    double offset = 0.0;

private:
    // The frame loop of TickEachOf and TickEachOfAt: shift(c, increment, k) is the read's
    // correction term of LFO c at frame k.
    template <int N, class Shift, class Use>
    [[gnu::always_inline]] static void TickSideBySide(CLFO* const* lfos, int count, Shift shift, Use use)
    {
        double now[N], off[N], step[N];
        const float* t[N];
        int m[N];
        for (int c = 0; c < N; ++c)
        {
            now[c] = lfos[c]->phase;
            off[c] = lfos[c]->offset;
            step[c] = lfos[c]->increment;
            t[c] = lfos[c]->table.GetData();
            m[c] = lfos[c]->table.GetMask();
        }
        for (int k = 0; k < count; ++k)
        {
            // Unrolled, so that each channel's values are registers of their own.
#pragma GCC unroll 8
            for (int c = 0; c < N; ++c)
            {
                const double p = now[c] + off[c] + shift(c, step[c], k);
                now[c] += step[c];
                const int i = int(p);
                const float f = float(p - i);
                const float a = t[c][i & m[c]];
                const float b = t[c][(i + 1) & m[c]];
                use(k, c, double(a + (b - a) * f));
            }
        }
        for (int c = 0; c < N; ++c)
            lfos[c]->phase = now[c];
    }

    CCircularAudioBuffer table;

public:
    // In table entries.
    double phase = 0.0;
};

} // namespace Velmo::Audio::DSP::Algorithm
