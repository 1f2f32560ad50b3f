/*
 * Computes the overlap of two integer rectangles.
 */
#include "Velmo/Core/2DRectangle.h"

#include <algorithm>

namespace Velmo::Core
{

C2DRectangle C2DRectangle::Intersection(const C2DRectangle& a, const C2DRectangle& b)
{
    C2DRectangle result;
    result.x = std::max(a.x, b.x);
    result.y = std::max(a.y, b.y);
    // The smaller right edge minus the new origin: spans 0..10 and 20..30 give 10 - 20, clamped to
    // 0.
    result.width = std::max(0, std::min(a.x + a.width, b.x + b.width) - result.x);
    result.height = std::max(0, std::min(a.y + a.height, b.y + b.height) - result.y);
    return result;
}

} // namespace Velmo::Core
