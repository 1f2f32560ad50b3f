#pragma once

// Coefficient designs of the biquad effects, for an angle w0 in radians per sample (feedback
// coefficients with the sign added in the recursion).

#include <cmath>

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"

namespace Velmo::Audio::DSP::Algorithm
{

// Second-order low-pass whose gain at w0 is q.
inline BiquadCoefficients DesignLowPass(double w0, double q)
{
    const double alpha = std::sin(w0) / (q + q), c = 1.0 / (alpha + 1.0), cs = std::cos(w0);
    return {(1.0 - cs) * 0.5 * c, (1.0 - cs) * c, (1.0 - cs) * 0.5 * c, 2.0 * cs * c, -(1.0 - alpha) * c};
}

// Second-order high-pass whose gain at w0 is q.
inline BiquadCoefficients DesignHighPass(double w0, double q)
{
    const double alpha = std::sin(w0) / (q + q), c = 1.0 / (alpha + 1.0), cs = std::cos(w0);
    return {(cs + 1.0) * 0.5 * c, -(cs + 1.0) * c, (cs + 1.0) * 0.5 * c, 2.0 * cs * c, -(1.0 - alpha) * c};
}

// Band-pass with gain 1 at w0; the width term is sin(w0) times half the bandwidth in octaves.
inline BiquadCoefficients DesignBandPass(double w0, double halfBandwidth)
{
    const double alpha = std::sin(w0) * halfBandwidth, c = 1.0 / (alpha + 1.0);
    return {c * alpha, 0.0, -alpha * c, 2.0 * std::cos(w0) * c, -(1.0 - alpha) * c};
}

} // namespace Velmo::Audio::DSP::Algorithm
