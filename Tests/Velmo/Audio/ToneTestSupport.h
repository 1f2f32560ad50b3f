#pragma once

// Sine tones and their measurement for the tests of the frequency and pitch effects.

#include <cmath>
#include <cstddef>
#include <vector>

namespace ToneTest
{

constexpr double TonePi = 3.141592653589793;

inline std::vector<float> Sine(double frequency, double rate, int n, double amplitude = 0.5)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[std::size_t(i)] = float(amplitude * std::sin(2.0 * TonePi * frequency * i / rate));
    return x;
}

// Amplitude of the component at `frequency` in y[from, end), Hann-windowed.
inline double Amplitude(const std::vector<float>& y, double frequency, double rate, int from = 0)
{
    const int n = int(y.size()) - from;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * TonePi * i / n);
        const double a = 2.0 * TonePi * frequency * i / rate;
        re += w * y[std::size_t(from + i)] * std::cos(a);
        im += w * y[std::size_t(from + i)] * std::sin(a);
        windowSum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

// The frequency of the strongest component between low and high, in steps of one cent.
inline double PeakFrequency(const std::vector<float>& y, double rate, double low, double high, int from = 0)
{
    double best = low, bestAmplitude = -1.0;
    for (double f = low; f <= high; f *= 1.0005777895065548)
    {
        const double a = Amplitude(y, f, rate, from);
        if (a > bestAmplitude)
        {
            bestAmplitude = a;
            best = f;
        }
    }
    return best;
}

inline double Cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

} // namespace ToneTest
