/*
 * Runs the reverb one frame at a time over circular buffers whose indices wrap with a mask.
 * Allocate has to come first, as Process returns at once while there are no pre-delays. The order
 * within a frame matters: the early taps add to the accumulators, the modulated reads fill
 * outputs, these are summed into the frame while the accumulators pass the pre-delay, and only
 * then is outputs mixed in place and written back to the lines.
 */
#include "Velmo/Audio/DSP/Filters/FDNReverbEngine.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

namespace FDNReverbTaps
{
// Delay (s) and gain of each early reflection.
const double Delays[CFDNReverbEngine::EarlyTaps] = {0.134745, 0.073476, 0.03354, 0.014196};
const double Gains[CFDNReverbEngine::EarlyTaps] = {0.126075, 0.0675, 0.2883, 0.3468};
} // namespace FDNReverbTaps

CFDNReverbEngine::CFDNReverbEngine() : lines(size_t(MaxLines))
{
    for (int i = 0; i < SineSize; ++i)
        sine[i] = float(std::sin(2.0 * 3.141592653589793 * i / SineSize));
    for (SLine& line : lines)
        line.line.SetCount(2);
}

void CFDNReverbEngine::Allocate(double sampleRate, int outputsCount)
{
    // A negative count is taken as 0, which leaves no pre-delays.
    const int channels = std::max(outputsCount, 0);
    // The longest line (0.2 s) lengthened by the modulation, plus the interpolation's
    // neighbour: no modulated read wraps onto fresh samples, whatever the rate.
    const int lineCount = TruncateToInt(0.2 * sampleRate * (1.0 + MaxDepth) + 3.0);
    // At 48000 Hz this asks for 9600 * 1.1 + 3 = 10563 samples.
    for (SLine& line : lines)
        line.line.SetCount(lineCount);
    preDelays.resize(size_t(channels));
    for (SPreDelay& preDelay : preDelays)
        preDelay.line.SetCount(TruncateToInt(0.2 * sampleRate + 2.0));
    for (int j = 0; j < EarlyTaps; ++j)
    {
        early[j].line.SetCount(TruncateToInt(0.1365 * sampleRate + 1.0));
        // Rounded to the nearest sample: 0.134745 s at 48000 Hz is 6467.76, so 6468.
        early[j].delay = TruncateToInt(sampleRate * FDNReverbTaps::Delays[j] + 0.5);
        // Taps are dealt out by j % C, so more channels means fewer taps for each; the factor
        // makes up for it: 0.5 for one channel, 1 for two.
        early[j].gain = channels * 0.5 * FDNReverbTaps::Gains[j];
    }
    // Both fields return to their defaults here, so other settings have to be made after Allocate.
    inputScale = 0.25;
    depth = MaxDepth;
}

void CFDNReverbEngine::Clear()
{
    for (SLine& line : lines)
    {
        line.line.Clear();
        line.loIn = line.loOut = line.hiIn = line.hiOut = 0.0;
    }
    for (SPreDelay& preDelay : preDelays)
    {
        preDelay.line.Clear();
        preDelay.previous = preDelay.accumulator = 0.0;
    }
    for (SEarlyTap& tap : early)
        tap.line.Clear();
    std::fill_n(outputs, MaxLines, 0.0);
    phase = 0.0;
}

void CFDNReverbEngine::SetLinesCount(int count)
{
    // The clamp only bounds the count; the power of two that Hadamard's pairing relies on must
    // come from the caller.
    count = std::clamp(count, 1, MaxLines);
    if (count == linesCount)
        return;
    linesCount = count;
    Clear();
}

// For n = 4, {1, 0, 0, 0} becomes {1, 1, 1, 1}: the norm grows by sqrt(n), which is not undone
// here.
void CFDNReverbEngine::Hadamard(double* values, int n)
{
    // Iterative butterflies: the same as transforming both halves and combining the pairs.
    for (int half = 1; half < n; half *= 2)
        for (int start = 0; start < n; start += 2 * half)
            for (int i = start; i < start + half; ++i)
            {
                const double a = values[i], b = values[i + half];
                values[i] = a + b;
                values[i + half] = a - b;
            }
}

double CFDNReverbEngine::Modulation()
{
    // The offset shifts only the reading point and never accumulates in the phase.
    const double p = phase + phaseOffset;
    phase += increment;
    // Kept within one table turn so that the phase never loses precision.
    if (phase >= SineSize)
        phase -= SineSize;
    // The masks wrap both neighbours, so p = 255.5 blends sine[255] with sine[0].
    const int i = int(p);
    const float t0 = sine[i & (SineSize - 1)], t1 = sine[(i + 1) & (SineSize - 1)];
    return double(t0 + (t1 - t0) * float(p - i)) * depth;
}

void CFDNReverbEngine::Process(double* frame)
{
    const int C = int(preDelays.size());
    if (C == 0)
        return;
    const int N = linesCount;
    for (int c = 0; c < C; ++c)
        preDelays[size_t(c)].accumulator = frame[c] * inputScale;
    // With two channels, taps 0 and 2 feed channel 0, taps 1 and 3 channel 1. The frame still
    // holds the input here.
    for (int j = 0; j < EarlyTaps; ++j)
    {
        Core::TCircularBuffer<double>& line = early[j].line;
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.samples[line.writeIndex] = frame[j % C];
        preDelays[size_t(j % C)].accumulator += line.samples[(line.writeIndex - early[j].delay) & line.mask] * early[j].gain;
    }

    const double v = Modulation();
    for (int i = 0; i < N; ++i)
    {
        // With v = 0.1 a length of 1000 reads at 1100 on even lines and at 900 on odd ones.
        const double d = lineLengths[i] * ((i & oddMask) ? 1.0 - v : 1.0 + v);
        const int D = int(d);
        const double f = d - D;
        const Core::TCircularBuffer<double>& line = lines[size_t(i)].line;
        // The lines are written at the end of the frame, so D = 0 is the sample of the previous
        // frame.
        const double s = line.samples[(line.writeIndex - D) & line.mask];
        outputs[i] = s + (line.samples[(line.writeIndex - D - 1) & line.mask] - s) * f;
    }

    for (int c = 0; c < C; ++c)
    {
        double sum = 0.0;
        // Summed before Hadamard overwrites outputs, so the listener hears the unmixed lines.
        for (int i = c; i < N; i += C)
            sum += outputs[i];
        const double x = frame[c];
        frame[c] = x * dry + wet * sum;
        SPreDelay& preDelay = preDelays[size_t(c)];
        Core::TCircularBuffer<double>& line = preDelay.line;
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.samples[line.writeIndex] = preDelay.accumulator;
        const double s = line.samples[(line.writeIndex - preDelayWhole) & line.mask];
        // The previous read is one sample older, so a whole part of 3 and a fraction of 0.25 delay
        // by 3.25 samples. The accumulator now carries the delayed input to the line loop.
        preDelay.accumulator = s + (preDelay.previous - s) * preDelayFraction;
        preDelay.previous = s;
    }

    Hadamard(outputs, N);

    for (int i = 0; i < N; ++i)
    {
        SLine& line = lines[size_t(i)];
        double h = preDelays[size_t(i % C)].accumulator + outputs[i];
        if (hiCut.enabled)
        {
            // The feedback term is added, so the pole lies at +a1. A disabled filter keeps its old
            // state and resumes from it.
            const double y = FlushTiny(hiCut.b0 * h + hiCut.b1 * line.hiIn + hiCut.a1 * line.hiOut);
            line.hiIn = h;
            line.hiOut = y;
            h = y;
        }
        if (loCut.enabled)
        {
            const double y = FlushTiny(loCut.b0 * h + loCut.b1 * line.loIn + loCut.a1 * line.loOut);
            line.loIn = h;
            line.loOut = y;
            h = y;
        }
        line.line.writeIndex = (line.line.writeIndex + 1) & line.line.mask;
        line.line.samples[line.line.writeIndex] = FlushTiny(h * lineGains[i]);
    }
}

} // namespace Velmo::Audio::DSP::Filters
