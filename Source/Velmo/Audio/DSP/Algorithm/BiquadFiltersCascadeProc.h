#pragma once

// A cascade of second-order sections plus an optional first-order ("odd") stage, with blend
// factors for the last section and the odd stage so that the order can vary continuously.
// The coefficients serve every channel; each channel keeps its own CChannelState.
// Processing allocates nothing while the section counts stay within the reserved storage.

#include <algorithm>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"

namespace Velmo::Audio::DSP::Algorithm
{

template <typename T>
class BiquadFiltersCascadeProc
{
public:
    // Delayed values of every section and of the odd stage, for one channel.
    struct CChannelState
    {
        explicit CChannelState(int order = 0) : sectionStates(size_t(order > 0 ? order / 2 : 0)), order(order) {}

        // Sized for `order` and zeroed, storage trimmed to that size.
        void Prepare(int newOrder)
        {
            sectionStates.assign(size_t(newOrder > 0 ? newOrder / 2 : 0), BiquadState{});
            sectionStates.shrink_to_fit();
            order = newOrder;
            oddX1 = oddY1 = T(0);
        }
        // Follows an order change: kept sections keep their state, new ones start at zero,
        // and an odd stage coming into use starts at zero.
        void Adapt(int newOrder)
        {
            sectionStates.resize(size_t(newOrder > 0 ? newOrder / 2 : 0));
            if ((newOrder & 1) && order < newOrder)
                oddX1 = oddY1 = T(0);
            order = newOrder;
        }
        void Clear()
        {
            std::fill(sectionStates.begin(), sectionStates.end(), BiquadState{});
            oddX1 = oddY1 = T(0);
        }

        std::vector<BiquadState> sectionStates;
        T oddX1 = T(0);
        T oddY1 = T(0);
        int order = 0;
    };

    explicit BiquadFiltersCascadeProc(int order = 0)
        : sections(size_t(order > 0 ? order / 2 : 0)), useOddStage((order & 1) != 0),
          angleStep(3.141592653589793 / order)
    {
    }
    BiquadFiltersCascadeProc(const BiquadFiltersCascadeProc&) = default;
    BiquadFiltersCascadeProc& operator=(const BiquadFiltersCascadeProc&) = default;
    virtual ~BiquadFiltersCascadeProc() = default;

    // Sizes `sections` for maxOrder and trims the storage to exactly that.
    void ReserveForMaxOrder(int maxOrder)
    {
        sections.resize(size_t(maxOrder > 0 ? maxOrder / 2 : 0));
        sections.shrink_to_fit();
    }

    // Every section at full strength, then the odd stage when it belongs to the design.
    void ProcessSample(CChannelState& state, T& sample) const
    {
        double x = double(sample);
        const int n = int(sections.size());
        for (int i = 0; i < n; ++i)
            x = RunSection(sections[size_t(i)], state.sectionStates[size_t(i)], x);
        if (useOddStage)
            x = RunOdd(state, x);
        sample = T(x);
    }

    // As ProcessSample, with the last section and the odd stage blended with their input.
    // The recursions run unflushed: the caller flushes the states (FlushState) after each
    // block, which keeps tiny values off every sample's critical path.
    void ProcessSampleBlended(CChannelState& state, T& sample) const
    {
        double x = double(sample);
        const int n = int(sections.size());
        const double t = lastSectionMix;
        const int full = t != 0.0 ? n - 1 : n;
        for (int i = 0; i < full; ++i)
            x = RunSection<false>(sections[size_t(i)], state.sectionStates[size_t(i)], x);
        if (t != 0.0 && n > 0)
            x = RunSection<false>(sections[size_t(n - 1)], state.sectionStates[size_t(n - 1)], x * t) + (1.0 - t) * x;
        const double m = oddStageMix;
        if (m != 0.0)
            x = RunOdd<false>(state, x * m) + (1.0 - m) * x;
        sample = T(x);
    }

    // Tiny values (below 2^-1021) in the state become zero, as the flushing forms make them.
    static void FlushState(CChannelState& state)
    {
        for (BiquadState& s : state.sectionStates)
            FlushTiny(s);
        state.oddX1 = T(FlushTiny(double(state.oddX1)));
        state.oddY1 = T(FlushTiny(double(state.oddY1)));
    }

    // Largest section count that ProcessBlendedBlock handles.
    static constexpr int MaxBlockSections = 8;

    // As ProcessSampleBlended (unflushed, too) for sample k of N contiguous channels, for k from 0 to n - 1,
    // the channels' recursions side by side; the coefficients and the states of the first
    // `filtered` channels live in locals for the block. Channels from `filtered` on pass
    // unfiltered. out[i][k] = output(result). False, touching nothing, with more than
    // MaxBlockSections sections.
    template <int N, class Output>
    bool ProcessBlendedBlock(CChannelState* states, int filtered, const float* const* in, float* const* out, int n,
                             Output output) const
    {
        const int count = int(sections.size());
        if (count > MaxBlockSections)
            return false;
        for (int i = 0; i < filtered; ++i)
            if (int(states[i].sectionStates.size()) < count)
                return false;
        // The count of full-strength sections and whether a blended one follows as constants:
        // the section loop unrolls and the states stay in registers.
        const bool blend = lastSectionMix != 0.0 && count > 0;
        switch (blend ? count - 1 : count)
        {
        case 0: BlendedBlock<N, 0>(blend, states, filtered, in, out, n, output); break;
        case 1: BlendedBlock<N, 1>(blend, states, filtered, in, out, n, output); break;
        case 2: BlendedBlock<N, 2>(blend, states, filtered, in, out, n, output); break;
        case 3: BlendedBlock<N, 3>(blend, states, filtered, in, out, n, output); break;
        case 4: BlendedBlock<N, 4>(blend, states, filtered, in, out, n, output); break;
        case 5: BlendedBlock<N, 5>(blend, states, filtered, in, out, n, output); break;
        case 6: BlendedBlock<N, 6>(blend, states, filtered, in, out, n, output); break;
        case 7: BlendedBlock<N, 7>(blend, states, filtered, in, out, n, output); break;
        default: BlendedBlock<N, 8>(blend, states, filtered, in, out, n, output); break;
        }
        return true;
    }

    std::vector<BiquadCoefficients> sections;
    T oddB0 = T(0);
    T oddB1 = T(0);
    T oddA1 = T(0);
    bool useOddStage = false;
    double lastSectionMix = 0.0;
    double oddStageMix = 0.0;
    double angleStep = 0.0;

private:
    template <int N, int Full, class Output>
    void BlendedBlock(bool blend, CChannelState* states, int filtered, const float* const* in, float* const* out,
                      int n, Output output) const
    {
        if (!blend)
            BlendedBlock<N, Full, false>(states, filtered, in, out, n, output);
        else if constexpr (Full < MaxBlockSections)
            BlendedBlock<N, Full, true>(states, filtered, in, out, n, output);
    }

    // `Full` sections at full strength, then the last one blended when `Blend`.
    template <int N, int Full, bool Blend, class Output>
    void BlendedBlock(CChannelState* states, int filtered, const float* const* in, float* const* out, int n,
                      Output output) const
    {
        constexpr int S = Full + (Blend ? 1 : 0);
        BiquadCoefficients c[S > 0 ? S : 1];
        BiquadState z[N][S > 0 ? S : 1];
        T oddX[N] = {}, oddY[N] = {};
        for (int j = 0; j < S; ++j)
            c[j] = sections[size_t(j)];
        for (int i = 0; i < filtered && i < N; ++i)
        {
            for (int j = 0; j < S; ++j)
                z[i][j] = states[i].sectionStates[size_t(j)];
            oddX[i] = states[i].oddX1;
            oddY[i] = states[i].oddY1;
        }
        const double t = lastSectionMix;
        const double m = oddStageMix;
        const double b0 = double(oddB0), b1 = double(oddB1), a1 = double(oddA1);
        const float* source[N];
        float* target[N];
        for (int i = 0; i < N; ++i)
        {
            source[i] = in[i];
            target[i] = out[i];
        }
        for (int k = 0; k < n; ++k)
        {
#pragma GCC unroll 8
            for (int i = 0; i < N; ++i)
            {
                double x = double(source[i][k]);
                if (i < filtered)
                {
#pragma GCC unroll 8
                    for (int j = 0; j < Full; ++j)
                        x = RunSection<false>(c[j], z[i][j], x);
                    if constexpr (Blend)
                        x = RunSection<false>(c[S - 1], z[i][S - 1], x * t) + (1.0 - t) * x;
                    if (m != 0.0)
                    {
                        const double xm = x * m;
                        const double y = b0 * xm + b1 * double(oddX[i]) + a1 * double(oddY[i]);
                        oddX[i] = T(xm);
                        oddY[i] = T(y);
                        x = y + (1.0 - m) * x;
                    }
                    x = double(T(x));
                }
                target[i][k] = output(x);
            }
        }
        for (int i = 0; i < filtered && i < N; ++i)
        {
            for (int j = 0; j < S; ++j)
                states[i].sectionStates[size_t(j)] = z[i][j];
            states[i].oddX1 = oddX[i];
            states[i].oddY1 = oddY[i];
        }
    }

    template <bool Flush = true>
    static double RunSection(const BiquadCoefficients& c, BiquadState& s, double x)
    {
        const double sum = c.b1 * s.x1 + c.b0 * x + c.b2 * s.x2 + c.a1 * s.y1 + c.a2 * s.y2;
        const double y = Flush ? FlushTiny(sum) : sum;
        s.x2 = s.x1;
        s.y2 = s.y1;
        s.x1 = x;
        s.y1 = y;
        return y;
    }
    template <bool Flush = true>
    double RunOdd(CChannelState& state, double x) const
    {
        const double sum =
            double(oddB0) * x + double(oddB1) * double(state.oddX1) + double(oddA1) * double(state.oddY1);
        const double y = Flush ? FlushTiny(sum) : sum;
        state.oddX1 = T(x);
        state.oddY1 = T(y);
        return y;
    }
};

} // namespace Velmo::Audio::DSP::Algorithm
