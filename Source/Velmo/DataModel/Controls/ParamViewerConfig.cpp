/*
 * Converts between a param's values and widget positions. ValueToPosition normalises the value,
 * then applies the response curve, reversal, snapping to the position grid, and zoom with offset;
 * PositionToValue undoes these steps in the opposite order and finally fits the result to the
 * param's type. A change to one direction therefore needs its counterpart in the other. The
 * setters keep derived factors such as inverseZoom and zoomShift up to date, so conversions only
 * read them. The descriptor is borrowed, and the listener is taken off it before the pointer is
 * replaced or dropped.
 */
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/FunctionsLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velmo::DataModel::Controls
{

namespace
{
namespace FL = Math::FunctionsLibrary;
using CurveFunction = double (*)(double);

struct SResponseCurve
{
    const char* name;
    int code;
    CurveFunction positionToValue;
    CurveFunction valueToPosition;
};

// Codes are identifiers, not indexes, as the numbering has gaps. Each curve has a mirror row with
// the two functions swapped, such as log and exp.
const SResponseCurve kResponseCurves[] = {
    {"log3", 0, &FL::NormLog3, &FL::NormExp3},   {"log2", 1, &FL::NormLog2, &FL::NormExp2},
    {"log1", 2, &FL::NormLog1, &FL::NormExp1},   {"square_root", 4, &FL::SquareRoot, &FL::Square},
    {"log", 5, &FL::NormLog, &FL::NormExp},      {"exp", 7, &FL::NormExp, &FL::NormLog},
    {"square", 8, &FL::Square, &FL::SquareRoot}, {"exp1", 10, &FL::NormExp1, &FL::NormLog1},
    {"exp2", 11, &FL::NormExp2, &FL::NormLog2},  {"exp3", 12, &FL::NormExp3, &FL::NormLog3},
};

// No row carries this code, so selecting it leaves both functions null and Apply returns its input
// unchanged.
constexpr int kLinearCurve = 6;

// A function object takes precedence over a plain function; with neither, the curve is the
// identity.
double Apply(const Math::IBaseFunction* function, CurveFunction plain, double x)
{
    if (function)
        return function->Evaluate(x);
    return plain ? plain(x) : x;
}
} // namespace

int ResponseCurveCode(const char* name)
{
    if (name)
        for (const SResponseCurve& curve : kResponseCurves)
            if (std::strcmp(curve.name, name) == 0)
                return curve.code;
    return kLinearCurve;
}

CParamViewerConfig::CParamViewerConfig(const Objects::IConstParamInfo* info)
{
    SetParamInfo(info);
}

CParamViewerConfig::~CParamViewerConfig()
{
    if (info)
        info->GetInfoChangedEvent().RemoveListener(infoCommand);
}

void CParamViewerConfig::SetParamInfo(const Objects::IConstParamInfo* newInfo)
{
    if (info)
        info->GetInfoChangedEvent().RemoveListener(infoCommand);
    info = newInfo;
    // Without a descriptor the previous range and count stay in place and no event is raised.
    if (!info)
        return;
    info->GetInfoChangedEvent().AddListener(infoCommand);
    UpdateRange();
    paramInfoChangedEvent.Notify();
}

void CParamViewerConfig::Disconnect()
{
    if (info)
        info->GetInfoChangedEvent().RemoveListener(infoCommand);
    info = nullptr;
}

// The count that follows from the param itself, or -1 when it sets none.
int CParamViewerConfig::GetNaturalPositionsCount() const
{
    if (!info)
        return -1;
    switch (info->GetType())
    {
    case 0:
    case 3:
        return 2;
    case 1:
    {
        // A descriptor's range is outside data: keep the count within int.
        const double count = info->GetMax() - info->GetMin() + 1.0;
        // Written as a negation so that a NaN count also ends up as 1 and never reaches the cast.
        if (!(count >= 1.0))
            return 1;
        return count > 2147483647.0 ? 2147483647 : int(count);
    }
    default:
        return -1;
    }
}

void CParamViewerConfig::ApplyPositionsCount(int count)
{
    // Except for type 2, the natural count is the upper limit: with a range of 0 to 10 it is 11,
    // so a request for 101 becomes 11 while 5 is kept. Type 2, or no descriptor, accepts any
    // positive count.
    if (info && info->GetType() != 2)
    {
        const int natural = GetNaturalPositionsCount();
        if (count > natural || count < 0)
            count = natural;
    }
    if (count != positionsCount)
        positionsCount = count == 0 ? 1 : (count < 0 ? -1 : count);
}

void CParamViewerConfig::UpdateRange()
{
    const int natural = GetNaturalPositionsCount();
    // A natural count replaces whatever was set before. Where there is none, a count chosen
    // through SetPositionsCount survives a range update.
    ApplyPositionsCount(positionsCount == -1 || natural != -1 ? natural : positionsCount);
    if (info)
    {
        min = info->GetMin();
        max = info->GetMax();
    }
    // An empty range gets a factor of 0 instead of a division by zero, so linear normalisation
    // puts each finite value at 0.
    inverseRange = max - min != 0.0 ? 1.0 / (max - min) : 0.0;
    // Stays 0 when min is 0, where no ratio exists, and when the ratio is 1, whose logarithm of 0
    // could not be inverted.
    inverseLogRange = 0.0;
    if (min != 0.0)
    {
        maxToMinRatio = max / min;
        if (maxToMinRatio != 1.0)
            inverseLogRange = 1.0 / std::log(maxToMinRatio);
    }
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetResponseCurveFunctions(const Math::IBaseFunction* positionToValue,
                                                   const Math::IBaseFunction* valueToPosition)
{
    // Function objects and plain functions exclude each other, so setting one kind clears the
    // other. The objects are held by pointer and must outlive their use here.
    positionToValueCurve = positionToValue;
    valueToPositionCurve = valueToPosition;
    positionToValueFunction = nullptr;
    valueToPositionFunction = nullptr;
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetResponseCurve(int code)
{
    positionToValueCurve = nullptr;
    valueToPositionCurve = nullptr;
    positionToValueFunction = nullptr;
    valueToPositionFunction = nullptr;
    for (const SResponseCurve& curve : kResponseCurves)
        if (curve.code == code)
        {
            positionToValueFunction = curve.positionToValue;
            valueToPositionFunction = curve.valueToPosition;
        }
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetLogScale(bool newLogScale)
{
    if (newLogScale == logScale)
        return;
    logScale = newLogScale;
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetUseParamPositionMapper(bool use)
{
    if (use == useParamPositionMapper)
        return;
    useParamPositionMapper = use;
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetZoom(double x)
{
    if (x == zoom)
        return;
    // Keeping zoom at 1 or more also keeps the division below away from zero.
    zoom = x < 1.0 || std::isnan(x) ? 1.0 : x;
    inverseZoom = 1.0 / zoom;
    // The shift makes offset the position that stays still while zooming. Zoom 4 with offset 0.5
    // gives 1.5: position 0.5 maps to 0.5 * 4 - 1.5 = 0.5, and the view spans 0.375 to 0.625. It
    // depends on both settings, so SetOffset recomputes it too.
    zoomShift = (zoom - 1.0) * offset;
    zoomChangedEvent.Notify();
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetOffset(double x)
{
    if (x == offset || std::isnan(x))
        return;
    offset = x;
    zoomShift = (zoom - 1.0) * x;
    offsetChangedEvent.Notify();
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetPositionsZoomEnabled(bool enabled)
{
    if (enabled == positionsZoomEnabled)
        return;
    positionsZoomEnabled = enabled;
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetPositionsZoomBaseFactor(int factor)
{
    if (double(factor) == positionsZoomBaseFactor)
        return;
    positionsZoomBaseFactor = factor;
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetMaxPositionsZoom(int maxZoom)
{
    if (double(maxZoom) == maxPositionsZoom)
        return;
    maxPositionsZoom = maxZoom;
    configChangedEvent.Notify();
}

void CParamViewerConfig::SetPositionsCount(int count)
{
    const int previous = positionsCount;
    ApplyPositionsCount(count);
    if (positionsCount != previous)
        configChangedEvent.Notify();
}

double CParamViewerConfig::GetEffectivePositionsZoom() const
{
    if (!positionsZoomEnabled || !(zoom >= 1.0))
        return 1.0;
    // The grid gets finer in whole powers of the base factor: with base 2, zoom 5 gives 2 to the
    // power 2, so 4. A base of 1 or less uses the whole part of the zoom, here 5.
    double z = positionsZoomBaseFactor > 1.0
                   ? std::pow(positionsZoomBaseFactor, std::floor(std::log(zoom) / std::log(positionsZoomBaseFactor)))
                   : std::floor(zoom);
    // A maximum of -1 means no limit.
    if (maxPositionsZoom != -1.0 && z > maxPositionsZoom)
        z = maxPositionsZoom;
    return z < 1.0 ? 1.0 : z;
}

int CParamViewerConfig::GetZoomedPositionsCount() const
{
    if (positionsCount <= 0)
        return positionsCount;
    // Intervals are multiplied, not positions, so the original positions remain on the grid: 11
    // positions at an effective zoom of 4 become 10 * 4 + 1 = 41.
    const double zoomed = double(positionsCount - 1) * std::trunc(GetEffectivePositionsZoom()) + 1.0;
    return zoomed > 2147483647.0 ? 2147483647 : int(zoomed);
}

double CParamViewerConfig::GetVisiblePositionsCount() const
{
    if (positionsCount <= 0)
        return positionsCount;
    // The part of the finer grid that fits the view, which may be fractional. With 11 positions,
    // zoom 5 and effective zoom 4 it is 4 * 10 / 5 + 1 = 9.
    return GetEffectivePositionsZoom() * double(positionsCount - 1) * inverseZoom + 1.0;
}

double CParamViewerConfig::GetDefaultPosition(bool clamp) const
{
    return info ? ValueToPosition(info->GetDefault(), clamp) : 0.0;
}

double CParamViewerConfig::GetMinPosition(bool clamp) const
{
    // When reversed, the range's maximum sits at the low end of the axis, so the two limits trade
    // places here and in GetMaxPosition.
    return info ? ValueToPosition(reverse ? info->GetMax() : info->GetMin(), clamp) : 0.0;
}

double CParamViewerConfig::GetMaxPosition(bool clamp) const
{
    return info ? ValueToPosition(reverse ? info->GetMin() : info->GetMax(), clamp) : 0.0;
}

double CParamViewerConfig::NormalizedPosition(double value) const
{
    // Log scale comes before the param's own mapper, and the mapper before the linear mapping;
    // NormalizedValue must choose in the same order. For a range of 20 to 20000, the value 200
    // gives log(10) / log(1000), one third.
    if (logScale)
        return min == 0.0 ? 0.0 : std::log(value / min) * inverseLogRange;
    if (info && useParamPositionMapper)
        if (const Objects::IParamPositionMapper* mapper = info->GetPositionMapper())
            return mapper->ValueToPosition(value);
    return (value - min) * inverseRange;
}

double CParamViewerConfig::NormalizedValue(double position) const
{
    if (logScale)
        return min * std::pow(maxToMinRatio, position);
    if (info && useParamPositionMapper)
        if (const Objects::IParamPositionMapper* mapper = info->GetPositionMapper())
            return mapper->PositionToValue(position);
    return min + (max - min) * position;
}

double CParamViewerConfig::ValueToPosition(double value, bool clamp) const
{
    double p = Apply(valueToPositionCurve, valueToPositionFunction, NormalizedPosition(value));
    if (reverse)
        p = 1.0 - p;
    if (positionsCount != -1)
    {
        const int n = GetZoomedPositionsCount();
        // Rounds to the nearest grid position before zooming, so the grid belongs to the param and
        // not to the view. With 11 positions, 0.33 becomes 3 and then 0.3; with a single position
        // the result is 0.
        p = std::trunc(double(n - 1) * p + 0.5);
        if (n > 1)
            p /= double(n - 1);
    }
    // Unclamped results may leave 0..1, which shows that the value is out of view: 0.3 at zoom 4
    // and offset 0.5 gives -0.3.
    p = p * zoom - zoomShift;
    if (clamp)
        p = std::max(std::min(p, 1.0), 0.0);
    return p;
}

double CParamViewerConfig::PositionToValue(double position) const
{
    if (!info)
        return 0.0;
    double p = (position + zoomShift) * inverseZoom;
    // A continuous param has a count of -1 and passes both branches unsnapped.
    const int n = GetZoomedPositionsCount();
    if (n > 1)
        p = std::trunc(double(n - 1) * p + 0.5) / double(n - 1);
    else if (n == 1)
        p = 0.0;
    p = Apply(positionToValueCurve, positionToValueFunction, reverse ? 1.0 - p : p);
    const double v = NormalizedValue(p);
    switch (info->GetType())
    {
    case 0:
    case 3:
        // Two-valued types choose the nearer end, and a value exactly halfway goes to min.
        return v - min > (max - min) * 0.5 ? max : min;
    case 2:
        return v;
    default:
    {
        // Rounded half away from zero, kept within the range of a 32-bit integer.
        double r = v > 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
        // NaN would survive the limits below, and casting it to int is undefined, so it is
        // returned as it is.
        if (std::isnan(r))
            return v;
        r = std::max(std::min(r, 2147483647.0), -2147483648.0);
        return double(int(r));
    }
    }
}

void CParamViewerConfig::SetReverse(bool newReverse)
{
    if (newReverse == reverse)
        return;
    // The stored range stays as it is; conversions read the flag each time, so no derived factor
    // needs updating.
    reverse = newReverse;
    reverseChangedEvent.Notify();
    configChangedEvent.Notify();
}

} // namespace Velmo::DataModel::Controls
