/*
 * Fills a wave table with one cycle and turns the running phase into a position within that cycle.
 * The constructor sizes the table first, as the fillers and queries scale by its size. The queries
 * look ahead without moving the phase.
 */
#include "Velmo/Audio/DSP/Algorithm/LFO.h"

namespace Velmo::Audio::DSP::Algorithm
{

CLFO::CLFO(int tableSize)
{
    table.Reserve(tableSize);
    table.Clear();
}

void CLFO::FillSine(float min, float max)
{
    float* t = table.GetData();
    if (!t)
        return;
    const int n = table.GetSize();
    const double h = double(max - min) * 0.5;
    const double step = 2.0 * M_PI / n;
    for (int i = 0; i < n; ++i)
        t[i] = float((std::sin(i * step) + 1.0) * h) + min;
}

void CLFO::FillTriangle()
{
    float* t = table.GetData();
    const int n = table.GetSize();
    if (!t || n < 2)
        return;
    // With 4096 entries q is 1024: the peak of 1 lands on entry 1024, the trough of -1 on entry
    // 3072.
    const int q = n / 4;
    const double s = 1.0 / q;
    for (int i = 0; i < q; ++i)
        t[i] = float(i * s);
    for (int j = 0; j < 2 * q; ++j)
        t[q + j] = float(1.0 - j * s);
    for (int k = 0; k < q; ++k)
        t[3 * q + k] = float(k * s - 1.0);
}

void CLFO::FillFromFunction(double (*fn)(double))
{
    float* t = table.GetData();
    if (!t || !fn)
        return;
    const int n = table.GetSize();
    const double step = 1.0 / n;
    for (int i = 0; i < n; ++i)
        t[i] = float(fn(i * step));
}

double CLFO::GetNormalizedPhase(double ahead) const
{
    const int n = table.GetSize();
    if (n <= 0)
        return 0.0;
    // With 4096 entries, phase 4000 and increment 2, 100 samples ahead is 4200, which wraps to 104
    // and returns 104 / 4096. A negative sum stays negative, as fmod keeps the sign.
    return std::fmod(ahead * increment + phase, double(n)) / n;
}

double CLFO::GetPhaseInSamples(double ahead) const
{
    if (!(increment > 0.0))
        return 0.0;
    return std::fmod(increment * ahead + phase, double(table.GetSize())) / increment;
}

} // namespace Velmo::Audio::DSP::Algorithm
