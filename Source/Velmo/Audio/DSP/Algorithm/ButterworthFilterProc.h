/*
 * Computes filter coefficients into the sections and the first-order odd stage that the base
 * cascade holds. SetOrder fixes the section count, the angle step and the mix weights. The three
 * public compute methods share one routine that reads those values and fills in the coefficients.
 * After SetOrder the coefficients still belong to the old order until one of them runs again.
 */
#pragma once

// Butterworth design over the cascade: a real-valued order (blending the last stage between
// integer orders) and low-pass, high-pass or all-pass coefficients for an angle w in radians
// per sample. Bilinear sections prewarped at w; section k has quality 1 / (2 sin((k + 0.5) pi
// / order)).

#include <cmath>

#include "Velmo/Audio/DSP/Algorithm/BiquadFiltersCascadeProc.h"

namespace Velmo::Audio::DSP::Algorithm
{

template <typename T>
class ButterworthFilterProc : public BiquadFiltersCascadeProc<T>
{
    using Base = BiquadFiltersCascadeProc<T>;

public:
    explicit ButterworthFilterProc(int order = 0) : Base(order) {}
    ButterworthFilterProc(const ButterworthFilterProc&) = default;
    ButterworthFilterProc& operator=(const ButterworthFilterProc&) = default;

    // Allocates only when the section count grows beyond the reserved storage.
    void SetOrder(double order)
    {
        const double rounded = std::ceil(order);
        const int count = int(rounded);
        this->sections.resize(size_t(count > 0 ? count / 2 : 0));
        this->useOddStage = (count & 1) != 0;
        // The step uses the real order, not the rounded one, so section angles shift smoothly as
        // the order moves between integers.
        this->angleStep = 3.141592653589793 / order;
        const double f = rounded - order;
        if ((count & 1) == 0)
        {
            // Order 3.25 rounds up to 4, so f = 0.75: two sections, weight 0.25 for the last one
            // and 0.75 for the odd stage. Order 4 gives 1 and 0.
            this->lastSectionMix = 1.0 - f;
            this->oddStageMix = f;
        }
        else
        {
            // Order 2.25 rounds up to 3: one section, and the odd stage at 0.25. Order 3 gives it
            // the full 1.
            this->lastSectionMix = 0.0;
            this->oddStageMix = 1.0 - f;
        }
    }

    void ComputeLowPass(double w) { Compute(w, Kind::LowPass); }
    void ComputeHighPass(double w) { Compute(w, Kind::HighPass); }
    void ComputeAllPass(double w) { Compute(w, Kind::AllPass); }

private:
    enum class Kind
    {
        LowPass,
        HighPass,
        AllPass
    };

    void Compute(double w, Kind kind)
    {
        const double s = std::sin(w), cw = std::cos(w);
        const int n = int(this->sections.size());
        for (int k = 0; k < n; ++k)
        {
            const double alpha = std::sin((k + 0.5) * this->angleStep) * s;
            BiquadCoefficients& c = this->sections[size_t(k)];
            if (kind == Kind::AllPass)
            {
                const double d = alpha + 1.0;
                // The numerator is the denominator reversed, which keeps the gain at 1 for all
                // frequencies; b2 is 1 up to rounding.
                c.b0 = (1.0 - alpha) * (1.0 / d);
                c.b1 = -2.0 * cw * (1.0 / d);
                c.b2 = (1.0 / d) * d;
                c.a1 = -c.b1;
                c.a2 = -c.b0;
                continue;
            }
            const double d = 1.0 / (alpha + 1.0);
            if (kind == Kind::LowPass)
            {
                c.b1 = (1.0 - cw) * d;
                c.b0 = c.b1 * 0.5;
            }
            else
            {
                c.b1 = (-1.0 - cw) * d;
                c.b0 = c.b1 * -0.5;
            }
            c.b2 = c.b0;
            // a1 and a2 are stored negated: the denominator is 1 - a1 z^-1 - a2 z^-2.
            c.a1 = 2.0 * cw * d;
            c.a2 = (alpha - 1.0) * d;
        }
        // Only an even whole order leaves here; 3.5 has no full odd stage but still blends one in,
        // so it needs the coefficients below.
        if (!this->useOddStage && this->oddStageMix == 0.0)
            return;
        // Needs w below pi, where cw + s + 1 reaches 0.
        const double g = 1.0 / (cw + s + 1.0);
        switch (kind)
        {
        case Kind::LowPass:
            this->oddB0 = this->oddB1 = T(g * s);
            this->oddA1 = T((cw - s + 1.0) * g);
            break;
        case Kind::HighPass:
            this->oddB0 = T((cw + 1.0) * g);
            this->oddB1 = -this->oddB0;
            this->oddA1 = T((cw - s + 1.0) * g);
            break;
        case Kind::AllPass:
        {
            // At w = pi/2 q is 0 and the stage becomes a one-sample delay, a 90 degree lag at w.
            const double q = (s - (cw + 1.0)) / (cw + s + 1.0);
            this->oddB0 = T(q);
            this->oddB1 = T(1.0);
            this->oddA1 = T(-q);
            break;
        }
        }
    }
};

} // namespace Velmo::Audio::DSP::Algorithm
