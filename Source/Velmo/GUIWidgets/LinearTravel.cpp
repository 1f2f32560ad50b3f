/*
 * Converts between pixels and positions with one linear formula per direction, flipped for
 * vertical travels.
 */
#include "Velmo/GUIWidgets/LinearTravel.h"

namespace Velmo::DataModel::GUIWidgets
{

double CLinearTravel::PositionAt(const Core::C2DPoint& point) const
{
    if (span < 1)
        return 0.0;
    if (horizontal)
        return double(point.x - first) / double(span);
    return 1.0 - double(point.y - first) / double(span);
}

int CLinearTravel::PixelAt(float fraction) const
{
    if (horizontal)
        return int(float(span) * fraction + 0.5f) + first;
    // With first 10 and span 100, 0.25 gives 75 + 10 = 85, which PositionAt maps back to 0.25.
    return int(float(span) * (1.0f - fraction) + 0.5f) + first;
}

} // namespace Velmo::DataModel::GUIWidgets
