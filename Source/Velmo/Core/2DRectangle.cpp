#include "Velmo/Core/2DRectangle.h"

#include <algorithm>

namespace Velmo::Core
{

void C2DRectangle::Normalize()
{
    if (width < 0)
    {
        x += width;
        width = -width;
    }
    if (height < 0)
    {
        y += height;
        height = -height;
    }
}

void C2DRectangle::Exclude(const C2DRectangle& other)
{
    const int32_t right = x + width;
    const int32_t bottom = y + height;
    const int32_t otherRight = other.x + other.width;
    const int32_t otherBottom = other.y + other.height;

    if (x < other.x || right > otherRight)
    {
        // A horizontal cut keeps a rectangle only when `other` spans our full height.
        if (other.y <= y && otherBottom >= bottom)
        {
            if (x < other.x)
            {
                if (otherRight >= right && right > other.x)
                    width = other.x - x;
            }
            else if (otherRight > x)
            {
                width -= otherRight - x;
                x = otherRight;
            }
        }
    }
    else if (y < other.y)
    {
        if (otherBottom >= bottom && bottom > other.y)
            height = other.y - y;
    }
    else if (otherBottom > y)
    {
        height -= otherBottom - y;
        y = otherBottom;
    }

    if (width <= 0)
        width = 0;
    if (height <= 0)
        height = 0;
}

C2DRectangle C2DRectangle::Intersection(const C2DRectangle& a, const C2DRectangle& b)
{
    C2DRectangle result;
    result.x = std::max(a.x, b.x);
    result.y = std::max(a.y, b.y);
    result.width = std::max(0, std::min(a.x + a.width, b.x + b.width) - result.x);
    result.height = std::max(0, std::min(a.y + a.height, b.y + b.height) - result.y);
    return result;
}

} // namespace Velmo::Core
