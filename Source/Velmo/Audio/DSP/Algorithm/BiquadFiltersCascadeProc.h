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
    void ProcessSampleBlended(CChannelState& state, T& sample) const
    {
        double x = double(sample);
        const int n = int(sections.size());
        const double t = lastSectionMix;
        const int full = t != 0.0 ? n - 1 : n;
        for (int i = 0; i < full; ++i)
            x = RunSection(sections[size_t(i)], state.sectionStates[size_t(i)], x);
        if (t != 0.0 && n > 0)
            x = RunSection(sections[size_t(n - 1)], state.sectionStates[size_t(n - 1)], x * t) + (1.0 - t) * x;
        const double m = oddStageMix;
        if (m != 0.0)
            x = RunOdd(state, x * m) + (1.0 - m) * x;
        sample = T(x);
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
    static double RunSection(const BiquadCoefficients& c, BiquadState& s, double x)
    {
        const double y = FlushTiny(c.b1 * s.x1 + c.b0 * x + c.b2 * s.x2 + c.a1 * s.y1 + c.a2 * s.y2);
        s.x2 = s.x1;
        s.y2 = s.y1;
        s.x1 = x;
        s.y1 = y;
        return y;
    }
    double RunOdd(CChannelState& state, double x) const
    {
        const double y = FlushTiny(double(oddB0) * x + double(oddB1) * double(state.oddX1) +
                                   double(oddA1) * double(state.oddY1));
        state.oddX1 = T(x);
        state.oddY1 = T(y);
        return y;
    }
};

} // namespace Velmo::Audio::DSP::Algorithm
