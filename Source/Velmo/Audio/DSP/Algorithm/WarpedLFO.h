#pragma once

// Two wave-table LFOs at one rate, a cosine (A) and a peaked waveform (B), cross-faded by a
// warp weight w in -1..1: w = 0 gives the plain cosine, w > 0 lingers at the crest with a
// short trough (B is then read half a cycle later), w < 0 gives a short crest and a long
// trough. The owner sets increments, offsets and weight; both oscillators always move
// together. Plain data, audio thread only.

#include "Velmo/Audio/DSP/Algorithm/LFO.h"

namespace Velmo::Audio::DSP::Algorithm
{

class CWarpedLFO
{
public:
    static constexpr int TableSize = 4096;

    // cos(2 pi u), written as the waveform generator the tables are filled from.
    static double CosineShape(double u);
    // -cos(pi (2u - 1)^4): +1 at the cycle's ends with steep flanks, a broad trough at 0.5.
    static double PeakedShape(double u);

    CWarpedLFO();

    // Fills A with the cosine and B with the peaked shape.
    void FillTables();
    // Both oscillators: the same increment; A read at offsetCycles, B half a cycle later
    // when the weight is positive.
    void SetRate(double increment, double offsetCycles);
    // The warp weight from a parameter value; a float with a zero exponent field becomes 0.
    void SetWarp(double warp);

    float Tick(double lead)
    {
        const float a = float(A.Tick(lead));
        const float b = float(B.Tick(lead));
        return Mix(a, b);
    }
    // The mix `lead` samples ahead of the phase, with the offsets given as a cycle fraction.
    float PeekAt(double lead, double offsetFraction) const;
    // The mix at a time t in samples (phase included), with the stored offsets.
    float PeekAtTime(double t) const;

    void SetPhaseFromSamples(long long n)
    {
        A.SetPhaseFromSamples(n);
        B.SetPhaseFromSamples(n);
    }
    void SetNormalizedPhase(double x)
    {
        A.SetNormalizedPhase(x);
        B.SetNormalizedPhase(x);
    }
    void Wrap()
    {
        A.Wrap();
        B.Wrap();
    }
    void Advance(int n)
    {
        A.Advance(n);
        B.Advance(n);
    }

    CLFO A;
    CLFO B;
    float w = 0.0f;

private:
    float Mix(float a, float b) const
    {
        const float m = w < 0.0f ? -w : w;
        return (1.0f - m) * a - w * b;
    }
};

} // namespace Velmo::Audio::DSP::Algorithm
