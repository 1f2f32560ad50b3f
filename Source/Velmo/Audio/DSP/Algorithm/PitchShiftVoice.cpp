/*
 * Shifts pitch by writing each sample into a delay line and summing windowed reads whose delays
 * drift by delayStep. SetMode picks the window shapes and tap count, and ProcessSample advances
 * the shared delay, stores the input and then reads the main and extra taps. The voice holds the
 * settings and the channel holds the history, so a channel must be sized and reset before it is
 * processed.
 */
#include "Velmo/Audio/DSP/Algorithm/PitchShiftVoice.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Algorithm
{

void CPitchShiftChannel::Reset()
{
    line.Clear();
    tapWrite[0] = tapWrite[1] = line.writeIndex;
    delay = 0.0;
}

double CPitchShiftVoice::SWindow::Read(double x) const
{
    // The clamp would let a NaN through, and converting that to int is undefined. A zero period
    // with a zero delay produces one.
    if (x != x)
        return 0.0;
    const double position = std::clamp(x, 0.0, 1.0) * (WindowPoints - 1);
    const int i = int(position);
    return points[i] + (points[i + 1] - points[i]) * (position - i);
}

void CPitchShiftVoice::Fill(SWindow& window, Shape shape)
{
    for (int i = 0; i <= WindowPoints; ++i)
    {
        // The extra last entry repeats the value at x = 1, so Read may access points[i + 1] when x
        // is exactly 1.
        const double x = std::min(double(i) / (WindowPoints - 1), 1.0);
        const double u = 2.0 * x - 1.0;
        double y = 0.0;
        switch (shape)
        {
        case Hann:
            y = (std::cos(u * 3.141592653589793) + 1.0) * 0.5;
            break;
        case Triangle:
            y = x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
            break;
        case Parabola:
            y = 1.0 - u * u;
            break;
        case RisingParabola:
            y = x < 0.5 ? 4.0 * x * x : 1.0 - u * u;
            break;
        }
        window.points[i] = y;
    }
}

void CPitchShiftVoice::SetShapes(Shape main, Shape extra)
{
    Fill(mainWindow, main);
    Fill(extraWindow, extra);
}

bool CPitchShiftVoice::SetMode(int mode)
{
    int taps = 1;
    if (mode == 0)
        SetShapes(RisingParabola, Parabola);
    else if (mode == 2)
    {
        SetShapes(Hann, Hann);
        taps = 2;
    }
    else
        SetShapes(Triangle, Triangle);
    if (taps == extraTaps)
        return false;
    // Rescaling keeps the tap spacing: a period of 3000 with two extra taps becomes 2000 with one,
    // still 1000 apart.
    period = period / (extraTaps + 1) * (taps + 1);
    extraTaps = taps;
    return true;
}

double CPitchShiftVoice::StepForSemitones(double semitones)
{
    return 1.0 - std::pow(2.0, semitones * (1.0 / 12.0));
}

double CPitchShiftVoice::Read(const Core::TCircularBuffer<double>& line, int write, double delay, double period)
{
    // The read is masked, so even a delay beyond the line stays inside the storage.
    const int n = Filters::TruncateToInt(delay) + 1;
    // A delay of 2.25 gives n = 3 and f = 0.75, so the sample two back weighs 0.75 and the one
    // three back 0.25. A delay of 0 returns the newest sample.
    const double f = n - delay;
    const double a = line.samples[(write - n) & line.mask];
    const double b = line.samples[(write - n + 1) & line.mask];
    return a + (b - a) * f;
}

void CPitchShiftVoice::ProcessSample(CPitchShiftChannel& channel, double& x) const
{
    const double P = period;
    double D = channel.delay + delayStep;
    // Only one period is added or removed, so delayStep must stay smaller than the period in
    // magnitude.
    if (D < 0.0)
        D += P;
    else if (D >= P)
        D -= P;
    channel.delay = D;

    Core::TCircularBuffer<double>& line = channel.line;
    line.writeIndex = (line.writeIndex + 1) & line.mask;
    line.samples[line.writeIndex] = x;

    double y = mainWindow.Read(D / P) * Read(line, line.writeIndex, D, P);
    const double spacing = P * (1.0 / (extraTaps + 1));
    for (int k = 1; k <= extraTaps; ++k)
    {
        double Dk = k * spacing + D;
        if (Dk < 0.0)
            Dk += P;
        else if (Dk >= P)
            Dk -= P;
        int& w = channel.tapWrite[k - 1];
        // The extra taps' write indexes advance in step with the line's own, so Reset has to make
        // them equal.
        w = (w + 1) & line.mask;
        y += extraWindow.Read(Dk / P) * Read(line, w, Dk, P);
    }
    x = y;
}

int PitchShiftLineSize(double sampleRate, int maxFactor)
{
    return 3 * Filters::TruncateToInt(sampleRate * 0.08 * maxFactor + 0.5) + 1;
}

void WrapPitchShiftDelays(std::vector<CPitchShiftRecord>& records)
{
    for (CPitchShiftRecord& record : records)
        if (record.voice.period != 0.0)
            record.channel.delay = std::fmod(record.channel.delay, record.voice.period);
}

} // namespace Velmo::Audio::DSP::Algorithm
