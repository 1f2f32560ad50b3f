/*
 * Maps between a host's 0..1 value and a parameter's real value in two stages: a taper curve
 * shapes the value, and the setting's minimum and maximum, turned into positions of the
 * descriptor, place it in the range. The two conversions run these stages in opposite order, so a
 * change to one needs its mirror in the other. The remaining functions derive channel counts and a
 * bus test from an I/O configuration.
 */
#include "Velmo/Audio/Plugin/ParamTaper.h"

#include <cmath>

#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Math/ScaleFunctions.h"

namespace Velmo::GUI
{

namespace
{
constexpr int kLinearSquareRootCurve = 4;

} // namespace

void GetTaperFunctions(int curveType, Math::IFunction*& forward, Math::IFunction*& inverse)
{
    // Host tapers treat the "Square Root" curve as linear, while type 8 keeps its square.
    if (curveType == kLinearSquareRootCurve)
    {
        forward = inverse = Math::TFunction<&Math::FunctionsLibrary::Identity>::GetInstance();
        return;
    }
    Math::GetScaleFunctions(curveType, forward, inverse);
}

double NormalizedToReal(const DataModel::Objects::IConstParamInfo& info,
                        const Audio::Plugin::IMIDICCSetting& setting, double x)
{
    Math::IFunction* forward = nullptr;
    Math::IFunction* inverse = nullptr;
    GetTaperFunctions(setting.GetCurve(), forward, inverse);
    // Interpolates between positions, not real values: with lo 0.2 and hi 0.6, a curve output of
    // 0.5 gives 0.2 + 0.5 * 0.4 = 0.4. If lo lies above hi, the position falls as the curve output
    // rises.
    const double lo = DataModel::Objects::PositionOfValue(info, setting.GetMin());
    const double hi = DataModel::Objects::PositionOfValue(info, setting.GetMax());
    return DataModel::Objects::ValueOfPosition(info, lo + forward->Evaluate(x) * (hi - lo));
}

double RealToNormalized(const DataModel::Objects::IConstParamInfo& info,
                        const Audio::Plugin::IMIDICCSetting& setting, double value)
{
    Math::IFunction* forward = nullptr;
    Math::IFunction* inverse = nullptr;
    GetTaperFunctions(setting.GetCurve(), forward, inverse);
    const double lo = DataModel::Objects::PositionOfValue(info, setting.GetMin());
    const double hi = DataModel::Objects::PositionOfValue(info, setting.GetMax());
    // Reverses the range step: with lo 0.2 and hi 0.6, position 0.4 gives 0.2 / 0.4 = 0.5.
    double v = DataModel::Objects::PositionOfValue(info, value) - lo;
    if (lo != hi && !std::isnan(lo) && !std::isnan(hi))
        v /= hi - lo;
    // A NaN compares false here and goes on to the negated test below.
    if (v > 1.0)
        v = 1.0;
    // A NaN would reach the host as a normalised value: it reads as the bottom instead.
    if (!(v >= 0.0))
        v = 0.0;
    return inverse->Evaluate(v);
}

void ApplyChannelCountDefaults(int& first, int& second)
{
    if (first == 0)
        first = second;
    if (second == 0)
        second = first;
    // True only if both counts came in as 0; (0, 6) has already become (6, 6).
    if (first == 0 && second == 0)
        first = second = 2;
}

void GetChannelCounts(const Audio::DSP::IIOConfiguration& configuration, int& inputs, int& outputs)
{
    inputs = configuration.GetInputs().GetCount();
    outputs = configuration.GetOutputs().GetCount();
    ApplyChannelCountDefaults(inputs, outputs);
}

bool HasSeveralInputBuses(const Audio::DSP::IIOConfiguration& configuration)
{
    return configuration.GetInputBuses().GetCount() > 1;
}

} // namespace Velmo::GUI
