#pragma once

// The travel of a linear control along one axis, in one place for both directions of the map:
// the pixel that shows a position (where the thumb is drawn) and the position a pixel stands
// for (where a press jumps), so the two cannot disagree. Horizontal travels run from 0 at the
// first pixel to 1 at the last; vertical ones from 1 at the first (top) pixel to 0 at the last.

#include "Velmo/Core/2DPoint.h"

namespace Velmo::DataModel::GUIWidgets
{

class CLinearTravel
{
public:
    // `first` is the coordinate of the travel's first pixel along the axis, `span` the pixels
    // from it to the last one (the length less one).
    CLinearTravel(bool horizontal, int first, int span) : horizontal(horizontal), first(first), span(span) {}

    bool IsHorizontal() const { return horizontal; }

    // The position under `point` (its coordinate along the axis), unclamped; 0 when the travel
    // is shorter than two pixels.
    double PositionAt(const Core::C2DPoint& point) const;
    // The coordinate along the axis of the pixel that shows `fraction`, rounded to the nearest.
    int PixelAt(float fraction) const;

private:
    bool horizontal;
    int first;
    int span;
};

} // namespace Velmo::DataModel::GUIWidgets
