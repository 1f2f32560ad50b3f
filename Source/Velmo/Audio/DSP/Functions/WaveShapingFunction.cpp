/*
 * Evaluates a curve of three lines with rounded joints, and derives its slopes and knees from two
 * break points. SetCurve and DeSerialize fill the nine public values and then call UpdateKnees,
 * whose cached results Evaluate reads. Code that writes the ratios directly leaves that cache
 * stale, because UpdateKnees is private. The asymmetric function holds two such curves and
 * delegates storage to them.
 */
#include "Velmo/Audio/DSP/Functions/WaveShapingFunction.h"

#include <algorithm>
#include <utility>

#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::DSP::Functions
{

namespace WaveShapingKeys
{
// Same order as the `fields` arrays in Serialize and DeSerialize, which pair names and values by
// index.
const char* const Names[] = {"upKnee", "downKnee", "xUp", "yUp", "upRatio", "midRatio", "xDown", "yDown", "downRatio"};
} // namespace WaveShapingKeys

bool CWaveShapingFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    const double* fields[] = {&upKnee, &downKnee, &xUp, &yUp, &upRatio, &midRatio, &xDown, &yDown, &downRatio};
    bool ok = true;
    for (int i = 0; i < 9; ++i)
        ok = stream.WriteDouble(WaveShapingKeys::Names[i], *fields[i]) && ok;
    return ok;
}

bool CWaveShapingFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    double* fields[] = {&upKnee, &downKnee, &xUp, &yUp, &upRatio, &midRatio, &xDown, &yDown, &downRatio};
    bool ok = true;
    // A missing key doesn't end the loop, so the later ones are still read.
    for (int i = 0; i < 9; ++i)
        ok = stream.ReadDouble(WaveShapingKeys::Names[i], fields[i]) && ok;
    UpdateKnees();
    return ok;
}

// The factors make each knee a parabola that meets both neighbouring lines in value and slope. At
// d = upKnee the upper one adds upKnee * upRatio to yUp, at d = -upKnee it subtracts upKnee *
// midRatio.
void CWaveShapingFunction::UpdateKnees()
{
    upCurvature = (upRatio - midRatio) / 4.0;
    upSlope = (upRatio + midRatio) / 2.0;
    downCurvature = (midRatio - downRatio) / 4.0;
    downSlope = (downRatio + midRatio) / 2.0;
}

double CWaveShapingFunction::Evaluate(double x) const
{
    // Each failed comparison (a NaN included) falls through to the next case; a knee of
    // width 0 is never entered, so no division by zero happens.
    const double d = x - xUp;
    if (d >= upKnee)
        return yUp + d * upRatio;
    if (d >= -upKnee)
        return yUp + (d * d / upKnee + upKnee) * upCurvature + d * upSlope;
    const double e = x - xDown;
    if (e >= downKnee)
        return yDown + e * midRatio;
    if (e >= -downKnee)
        return yDown + (e * e / downKnee + downKnee) * downCurvature + e * downSlope;
    // This line runs through the origin, so it joins the lower knee only while yDown equals xDown
    // * downRatio, as SetCurve arranges for a nonzero xDown.
    return x * downRatio;
}

// For points (0.25, 0.125) and (0.5, 0.5), softness 0.5, drive 1 and yEnd 0.75, the ratios become
// 0.5, 1.5 and 0.5 from bottom to top, and both knees 0.125.
void CWaveShapingFunction::SetCurve(double xDownArg, double yDownArg, double xUpArg, double yUpArg, double softness,
                                    double drive, double yEnd)
{
    xDown = xDownArg;
    yDown = yDownArg;
    if (xDown != yDown)
        xDown *= drive;
    xUp = xUpArg;
    yUp = yUpArg;
    if (xUp != yUp)
        xUp *= drive;
    // Drive can move one point past the other. Evaluate tests the upper point first, so the points
    // must be in ascending order.
    if (!(xUp >= xDown))
    {
        std::swap(xUp, xDown);
        std::swap(yUp, yDown);
    }
    downRatio = xDown == 0.0 ? 1.0 : yDown / xDown;
    midRatio = xUp == xDown ? 1.0 : (yUp - yDown) / (xUp - xDown);
    // A top point passed at x = 1 has no segment above it to take a slope from, so the middle
    // slope continues.
    upRatio = xUpArg == 1.0 ? midRatio : (yEnd - yUp) / (1.0 - xUp);
    // Neither knee may reach past the centre of the middle segment, or the two would overlap.
    const double halfMiddle = (xUp - xDown) / 2.0;
    downKnee = std::min(xDown * softness, halfMiddle);
    upKnee = std::min((1.0 - xUp) * softness, halfMiddle);
    UpdateKnees();
}

bool CAsymWaveShapingFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    // Two separate calls, so the negative curve is written even when the positive one fails.
    const bool first = stream.WriteObject("positiveFunction", positive);
    const bool second = stream.WriteObject("negativeFunction", negative);
    return first && second;
}

bool CAsymWaveShapingFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool first = stream.ReadObject("positiveFunction", positive);
    const bool second = stream.ReadObject("negativeFunction", negative);
    return first && second;
}

} // namespace Velmo::Audio::DSP::Functions

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CWaveShapingFunction,
                                               Velmo::Audio::DSP::Functions::CWaveShapingFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CWaveShapingFunction, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CAsymWaveShapingFunction,
                                               Velmo::Audio::DSP::Functions::CAsymWaveShapingFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CAsymWaveShapingFunction,
                                               Velmo::Math::IFunction>;
