/*
 * Blends two table oscillators into one low-frequency signal whose shape leans with the weight w.
 * FillTables supplies the waveforms, and SetWarp belongs before SetRate, because the stored offset
 * of B depends on the sign w has at that moment. Ticks and peeks then all end in Mix.
 */
#include "Velmo/Audio/DSP/Algorithm/WarpedLFO.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Velmo::Audio::DSP::Algorithm
{

double CWarpedLFO::CosineShape(double u)
{
    return -std::sin(M_PI * (2.0 * u - 1.0) + M_PI / 2.0);
}

double CWarpedLFO::PeakedShape(double u)
{
    const double x = 2.0 * u - 1.0;
    const double x2 = x * x;
    return -std::sin(M_PI * (x2 * x2) + M_PI / 2.0);
}

CWarpedLFO::CWarpedLFO() : A(TableSize), B(TableSize) {}

void CWarpedLFO::FillTables()
{
    A.FillFromFunction(&CosineShape);
    B.FillFromFunction(&PeakedShape);
}

void CWarpedLFO::SetRate(double increment, double offsetCycles)
{
    A.increment = B.increment = increment;
    A.offset = A.GetTableSize() * offsetCycles;
    B.offset = B.GetTableSize() * (w > 0.0f ? offsetCycles + 0.5 : offsetCycles);
}

void CWarpedLFO::SetWarp(double warp)
{
    float f = float(warp);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // The mask keeps the exponent bits, which are zero for both signed zeros and for denormals:
    // 1e-40 becomes 0, while -0.5 passes unchanged.
    w = (bits & 0x7F800000u) == 0 ? 0.0f : f;
}

float CWarpedLFO::PeekAt(double lead, double offsetFraction) const
{
    const double base = lead * A.increment + A.phase;
    const float a = float(A.ReadAt(base + A.GetTableSize() * offsetFraction));
    // The stored offsets are not used here, so B's half-cycle shift is derived again from the sign
    // of w.
    const double bOffset = w > 0.0f ? offsetFraction + 0.5 : offsetFraction;
    const float b = float(B.ReadAt(lead * B.increment + B.phase + B.GetTableSize() * bOffset));
    return Mix(a, b);
}

float CWarpedLFO::PeekAtTime(double t) const
{
    const float a = float(A.ReadAt(A.increment * t + A.offset));
    const float b = float(B.ReadAt(B.increment * t + B.offset));
    return Mix(a, b);
}

} // namespace Velmo::Audio::DSP::Algorithm
