#pragma once

// The delay-line pitch-shifting engine shared by the pitch effects. A voice reads a channel's
// recent input at two or three taps whose delays drift together by 1 - ratio samples per
// sample, wrap inside a window called the period, and are weighted by crossfade windows of
// their position in it, so that a tap fades out before it jumps. The output then runs at
// ratio times the input's pitch.
//
// Threads: one at a time. SetSize allocates; the rest allocates nothing.

#include <vector>

#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Algorithm
{

// One channel's delay line with the write indexes of the extra taps and the main tap's delay.
struct CPitchShiftChannel
{
    // Rounded up to a power of two; the contents are cleared by Reset.
    void SetSize(int count) { line.SetCount(count); }
    // Line zeroed, every write index 0, delay 0.
    void Reset();

    Core::TCircularBuffer<double> line;
    int tapWrite[2] = {};
    double delay = 0.0;
};

class CPitchShiftVoice
{
public:
    static constexpr int WindowPoints = 129;

    CPitchShiftVoice() { SetShapes(Hann, Hann); }

    // 0 "Fast", 2 "Smooth", anything else "Regular": window shapes and tap count. True when
    // the tap count changed (the period is rescaled; the caller clears the channels).
    bool SetMode(int mode);
    // Writes x into the channel's line and replaces it by the windowed sum of the taps.
    void ProcessSample(CPitchShiftChannel& channel, double& x) const;

    // 1 - 2^(semitones / 12).
    static double StepForSemitones(double semitones);

    double delayStep = 0.0;
    double period = 0.0;
    int extraTaps = 2;

private:
    enum Shape
    {
        Hann,
        Triangle,
        Parabola,
        RisingParabola
    };
    // A window sampled at i / 128 with one guard entry.
    struct SWindow
    {
        double Read(double x) const;
        double points[WindowPoints + 1];
    };

    void SetShapes(Shape main, Shape extra);
    static void Fill(SWindow& window, Shape shape);
    static double Read(const Core::TCircularBuffer<double>& line, int write, double delay, double period);

    SWindow mainWindow;
    SWindow extraWindow;
};

// A voice with its own channel, for the effects that keep one voice per channel.
struct CPitchShiftRecord
{
    CPitchShiftVoice voice;
    CPitchShiftChannel channel;
};

// The line size of the pitch effects: three taps of up to 80 ms at `maxFactor` times the rate.
int PitchShiftLineSize(double sampleRate, int maxFactor);
// Brings every channel's delay back into its voice's period after the period shrank.
void WrapPitchShiftDelays(std::vector<CPitchShiftRecord>& records);

} // namespace Velmo::Audio::DSP::Algorithm
