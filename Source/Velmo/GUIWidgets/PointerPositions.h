#pragma once

// Writes where the pointer is over an area into an x and a y param: x from the left pixel (0)
// to the right one (1), y from the bottom pixel (0) to the top one (1). Places outside the
// area are ignored. The captures of both begin with the first place written and end with End.
// Used by the mouse-coordinates widget and the zoom selector's pointer. UI thread only.

#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DSize.h"

namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{

class CPointerPositions
{
public:
    // Both borrowed.
    CPointerPositions(Controls::CParamControl* x, Controls::CParamControl* y) : x(x), y(y) {}

    // Writes `point` of an area of `size`; an axis of one pixel or less is left alone.
    void Follow(const Core::C2DPoint& point, const Core::C2DSize& size);
    // Ends the captures that Follow began.
    void End();

private:
    Controls::CParamControl* x;
    Controls::CParamControl* y;
    bool following = false;
};

} // namespace Velmo::DataModel::GUIWidgets
