#pragma once

// Polyphase IIR half-band low-pass for changing the sample rate by two: two chains of
// second-order allpass sections in z^-2 (A and B) whose outputs are summed with a one-sample
// offset, y[n] = gain * (A(x)[n] + B(x)[n - 1]). Coefficients come from two fixed tables
// (variant 0, variant 1) of up to 6 sections per chain. Each channel has its own states.
//
// Threads: one at a time. Only the constructor and Design/Resize allocate; Step and Decimate
// run on the audio thread. Copyable (deep).

#include <cstddef>
#include <vector>

namespace Velmo::Audio::DSP::Algorithm
{

class CHalfBandFilter
{
public:
    static constexpr int MaxSections = 6;

    // One allpass section's memory: the last three inputs and outputs.
    struct SSectionState
    {
        double x0 = 0.0, x1 = 0.0, x2 = 0.0;
        double y0 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    // One channel's memory of both chains and the previous output of chain B.
    struct SChannelState
    {
        SSectionState a[MaxSections];
        SSectionState b[MaxSections];
        double previousB = 0.0;
    };

    explicit CHalfBandFilter(int channels = 1, int sections = MaxSections);

    // Loads the table row of `count` sections of `variant` (any variant but 1 reads table 0).
    // Counts outside 1..6 (0..6 for variant 1) are replaced by 4. States are kept.
    void Design(int count, int variant);
    // Channel states zeroed; coefficients kept.
    void Reset();
    // Keeps the first `channels` channel states, new ones zeroed.
    void SetChannelsCount(int channels);
    int GetChannelsCount() const { return int(states.size()); }

    double Step(double x, int channel) { return Step(x, states[std::size_t(channel)]); }
    // Two high-rate samples in, one out: the output after `first`; `second` only updates
    // the states.
    double Decimate(double first, double second, int channel) { return Decimate(first, second, states[std::size_t(channel)]); }

    // The same on a state record held by the caller (sized for this filter's sections).
    double Step(double x, SChannelState& state) const;
    double Decimate(double first, double second, SChannelState& state) const;

    void SetGain(double value) { gain = value; }
    double GetGain() const { return gain; }
    int GetSectionsCount() const { return sections; }
    int GetVariant() const { return variant; }
    const double* GetCoefficientsA() const { return a; }

private:
    static double RunChain(double v, const double* c, SSectionState* s, int count);

    double a[MaxSections] = {};
    double b[MaxSections] = {};
    int sections = 0;
    double gain = 0.5;
    unsigned char variant = 0;
    std::vector<SChannelState> states;
};

// An up-sampling half-band filter (gain 1, fed with x then 0) and a down-sampling one (gain
// 0.5) making one 2x stage, for `channels` channels.
class COversamplingStage
{
public:
    explicit COversamplingStage(int channels = 1);

    void SetChannelsCount(int channels);
    int GetChannelsCount() const { return channelsCount; }
    void Design(int count, int variant);
    void Reset();

    // frame[c] = up(frame[c]); buffer[c] = up(0), for every channel.
    void Up(double* frame, double* buffer);
    // frame[c] = down(frame[c], buffer[c]), for every channel.
    void Down(double* frame, const double* buffer);

    CHalfBandFilter up;
    CHalfBandFilter down;

private:
    int channelsCount = 1;
};

} // namespace Velmo::Audio::DSP::Algorithm
