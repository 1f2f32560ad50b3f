#pragma once

#include <array>

#include "Velmo/DataModel/Objects/CaptureFunctionValueParam.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

using ICurveValueSource = TIConstCaptureObject<const Math::IFunction&, IConstCurveInfo>;
using IParamValueSource = TIConstCaptureObject<double, IConstParamInfo>;

// A read-only param whose value is a curve model object's function at the
// value of an x param, evaluated anew at every read (the descriptor's default
// while either source is missing). Its descriptor copies the curve's y axis.
// Capture, source removal and destruction behave as described in
// TCaptureFunctionValueParam. Not copyable.
class CCaptureCurveValueParam
    : public TCaptureFunctionValueParam<CCaptureCurveValueParam, ICurveValueSource, 1>
{
public:
    CCaptureCurveValueParam(ICurveValueSource* curve = nullptr, IParamValueSource* xParam = nullptr)
        : TCaptureFunctionValueParam(curve, {xParam})
    {
    }

    // Replace a source (null removes it). Nothing is notified, except the end
    // of capture when the removed source was the last one captured.
    void ConnectCurve(ICurveValueSource* newCurve) { ConnectFunction(newCurve); }
    void ConnectX(IParamValueSource* newXParam) { ConnectParam(0, newXParam); }

private:
    friend TCaptureFunctionValueParam;

    static const IConstParamInfo& OutputAxis(ICurveValueSource& curve) { return curve.GetInfo().GetYInfo(); }
    static double Evaluate(const Math::IFunction& function, const std::array<double, 1>& at)
    {
        return function.Evaluate(at[0]);
    }
};

} // namespace Velmo::DataModel::Objects
