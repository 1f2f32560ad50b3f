#pragma once

// The feedback delay network of the Reverb: each output channel's input, scaled and enriched
// by four early-reflection taps, passes a pre-delay and is injected into the lines of that
// channel (lines c, c + C, c + 2C ...). The line outputs are mixed by an unnormalised
// Hadamard transform and fed back through a first-order high cut, a first-order low cut and
// a per-line gain. Line lengths are modulated by a slow sine, with opposite signs on odd and
// even lines. The effect sets the fields; Process runs one frame.
//
// Threads: one at a time. Allocate allocates; the rest allocates nothing. Copyable (deep).

#include <vector>

#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

class CFDNReverbEngine
{
public:
    static constexpr int MaxLines = 32;
    static constexpr int EarlyTaps = 4;
    static constexpr int SineSize = 256;
    // Largest share by which the modulation lengthens a line.
    static constexpr double MaxDepth = 0.1;

    struct SFirstOrder
    {
        bool enabled = true;
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };

    CFDNReverbEngine();

    // Lines sized for the longest modulated line at `sampleRate`, one pre-delay line per output
    // channel, early taps for `outputs` channels.
    void Allocate(double sampleRate, int outputs);
    // Every line, state and accumulator zeroed; the modulation restarts.
    void Clear();
    // The active line count (4..32, a power of two); a change clears the network.
    void SetLinesCount(int count);
    int GetLinesCount() const { return linesCount; }
    int GetLineSize() const { return lines[0].line.GetCount(); }

    void Process(double* frame);

    int preDelayWhole = 0;
    double preDelayFraction = 0.0;
    double inputScale = 0.25;
    double lineGains[MaxLines] = {};
    double lineLengths[MaxLines] = {};
    SFirstOrder hiCut, loCut;
    double depth = MaxDepth;
    double increment = 0.0;
    double phaseOffset = 0.0;
    double phase = 0.0;
    double dry = 1.0, wet = 1.0;

private:
    struct SEarlyTap
    {
        int delay = 0;
        Core::TCircularBuffer<double> line;
        double gain = 0.0;
    };
    struct SLine
    {
        Core::TCircularBuffer<double> line;
        double loIn = 0.0, loOut = 0.0, hiIn = 0.0, hiOut = 0.0;
    };
    struct SPreDelay
    {
        Core::TCircularBuffer<double> line;
        double previous = 0.0;
        double accumulator = 0.0;
    };

    static void Hadamard(double* values, int n);
    double Modulation();

    SEarlyTap early[EarlyTaps];
    float sine[SineSize];
    int oddMask = 1;
    std::vector<SLine> lines;
    std::vector<SPreDelay> preDelays;
    double outputs[MaxLines] = {};
    int linesCount = 16;
};

} // namespace Velmo::Audio::DSP::Filters
