#pragma once

#include <array>

#include "Velmo/DataModel/Objects/CaptureFunctionValueParam.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/Math/BinaryFunction.h"

namespace Velmo::DataModel::Objects
{

using ISurfaceValueSource = TIConstCaptureObject<const Math::IBinaryFunction&, IConstSurfaceInfo>;
using ISurfaceParamSource = TIConstCaptureObject<double, IConstParamInfo>;

// A read-only param whose value is a surface model object's function at the
// values of an x param and a y param, evaluated anew at every read (the
// descriptor's default while any source is missing). Its descriptor copies
// the surface's z axis. Capture, source removal and destruction behave as
// described in TCaptureFunctionValueParam. Not copyable.
class CCaptureSurfaceValueParam
    : public TCaptureFunctionValueParam<CCaptureSurfaceValueParam, ISurfaceValueSource, 2>
{
public:
    CCaptureSurfaceValueParam(ISurfaceValueSource* surface = nullptr, ISurfaceParamSource* xParam = nullptr,
                              ISurfaceParamSource* yParam = nullptr)
        : TCaptureFunctionValueParam(surface, {xParam, yParam})
    {
    }

    // Replace a source (null removes it). Nothing is notified, except the end
    // of capture when the removed source was the last one captured.
    void ConnectSurface(ISurfaceValueSource* newSurface) { ConnectFunction(newSurface); }
    void ConnectX(ISurfaceParamSource* newXParam) { ConnectParam(0, newXParam); }
    void ConnectY(ISurfaceParamSource* newYParam) { ConnectParam(1, newYParam); }

private:
    friend TCaptureFunctionValueParam;

    static const IConstParamInfo& OutputAxis(ISurfaceValueSource& surface)
    {
        return surface.GetInfo().GetZInfo();
    }
    static double Evaluate(const Math::IBinaryFunction& function, const std::array<double, 2>& at)
    {
        return function.Evaluate(at[0], at[1]);
    }
};

} // namespace Velmo::DataModel::Objects
