#pragma once

// A transfer curve of three straight segments (a bottom one through the origin, a middle one
// and a top one) joined at two break points by quadratic knees of adjustable half-width.
// Stored as nine doubles under their own keys; four knee values derived from the ratios are
// cached. The default curve is the identity. Meant for x >= 0; for negative x it continues
// the bottom segment.
//
// Threads: a plain value; evaluation only reads. Copyable.

#include "Velmo/Math/Function.h"

namespace Velmo::Audio::DSP::Functions
{

class CWaveShapingFunction : public virtual Math::IFunction
{
public:
    static constexpr char ClassId[] = "{F85A01EE-14A2-433e-B0B0-1C0D7E087306}";
    // Registered under its own class id as well as under IFunction's.
    static constexpr char InterfaceId[] = "{F85A01EE-14A2-433e-B0B0-1C0D7E087306}";

    CWaveShapingFunction() { UpdateKnees(); }
    CWaveShapingFunction(const CWaveShapingFunction&) = default;
    CWaveShapingFunction& operator=(const CWaveShapingFunction&) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // All nine keys are read; false when any is missing.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override { return ClassId; }
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CWaveShapingFunction(*this); }

    // The whole curve from its break points, a knee softness in 0..1, a drive factor (points
    // off the diagonal move toward the origin by it) and the ordinate of the top segment at
    // x = 1.
    void SetCurve(double xDown, double yDown, double xUp, double yUp, double softness, double drive, double yEnd);

    double upKnee = 0.0;
    double downKnee = 0.0;
    double xUp = 1.0;
    double yUp = 1.0;
    double upRatio = 1.0;
    double midRatio = 1.0;
    double xDown = 1.0;
    double yDown = 0.0;
    double downRatio = 1.0;

private:
    void UpdateKnees();

    double upCurvature = 0.0;
    double upSlope = 1.0;
    double downCurvature = 0.0;
    double downSlope = 1.0;
};

// An odd curve from two wave-shaping curves: `positive` for x >= 0, `negative` mirrored for
// x < 0. Stored as the child objects "positiveFunction" and "negativeFunction".
class CAsymWaveShapingFunction : public virtual Math::IFunction
{
public:
    static constexpr char ClassId[] = "{F1C8A05E-D89E-4400-85C0-5983F727E7AF}";
    static constexpr char InterfaceId[] = "{F1C8A05E-D89E-4400-85C0-5983F727E7AF}";

    CAsymWaveShapingFunction() = default;
    CAsymWaveShapingFunction(const CAsymWaveShapingFunction&) = default;
    CAsymWaveShapingFunction& operator=(const CAsymWaveShapingFunction&) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override { return ClassId; }
    double Evaluate(double x) const override { return x >= 0.0 ? positive.Evaluate(x) : -negative.Evaluate(-x); }
    Math::IFunction* Clone() const override { return new CAsymWaveShapingFunction(*this); }

    CWaveShapingFunction positive;
    CWaveShapingFunction negative;
};

} // namespace Velmo::Audio::DSP::Functions
