/*
 * Picks the matching list of input descriptions for an object kind and returns its length, asking
 * the filter on every call and storing nothing.
 */
#include "Velmo/Audio/DSP/FilterInputsCount.h"

#include "Velmo/Audio/DSP/ConstFilterProperties.h"
#include "Velmo/Audio/DSP/Filter.h"

namespace Velmo::Audio::DSP
{

int GetFilterInputsCount(const IFilter& filter, int kind)
{
    switch (kind)
    {
    case FilterObjectParams:
        return filter.GetInputParamInfos().GetCount();
    case FilterObjectStrings:
        return filter.GetInputStringInfos().GetCount();
    case FilterObjectCurves:
        return filter.GetInputCurveInfos().GetCount();
    case FilterObjectSurfaces:
        return filter.GetInputSurfaceInfos().GetCount();
    // Any kind other than the four above, custom properties included, is counted here.
    default:
        return filter.GetInputCustomPropertyInfos().GetCount();
    }
}

} // namespace Velmo::Audio::DSP
