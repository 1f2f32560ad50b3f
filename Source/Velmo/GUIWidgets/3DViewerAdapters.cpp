/*
 * Presents a viewer configuration as an axis: a reversed request swaps the two ends and mirrors
 * the origin within 0 to 1, so a position of 0.25 becomes 0.75.
 */
#include "Velmo/GUIWidgets/3DViewerAdapters.h"

#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace Velmo::DataModel::GUIWidgets
{

double CConfigAxis::GetStartPosition(bool reversed) const
{
    return reversed ? config.GetMaxPosition(false) : config.GetMinPosition(false);
}

double CConfigAxis::GetEndPosition(bool reversed) const
{
    return reversed ? config.GetMinPosition(false) : config.GetMaxPosition(false);
}

// The position of 0 when the range holds it, else of the minimum.
double CConfigAxis::GetOriginPosition(bool reversed) const
{
    const Objects::IConstParamInfo* info = config.GetParamInfo();
    if (info == nullptr)
        return 0.0;
    // A range of 5 to 20 excludes 0 and takes 5.
    const double origin = info->GetMin() <= 0.0 && info->GetMax() >= 0.0 ? 0.0 : info->GetMin();
    const double p = config.ValueToPosition(origin, true);
    return reversed ? 1.0 - p : p;
}

} // namespace Velmo::DataModel::GUIWidgets
