/*
 * Turns pointer places into positions from 0 to 1, with a flag that pairs the captures begun by
 * the first place with one End.
 */
#include "Velmo/GUIWidgets/PointerPositions.h"

#include "Velmo/DataModel/Controls/ParamControl.h"

namespace Velmo::DataModel::GUIWidgets
{

void CPointerPositions::Follow(const Core::C2DPoint& point, const Core::C2DSize& size)
{
    if (point.x < 0 || point.y < 0 || point.x >= size.width || point.y >= size.height)
        return;
    if (!following)
    {
        following = true;
        x->BeginCapture();
        y->BeginCapture();
    }
    if (size.width > 1)
        x->SetPosition(double(point.x) / double(size.width - 1));
    // Pixel rows count downwards, so y is flipped: with height 101, row 0 gives 1 and row 100
    // gives 0.
    if (size.height > 1)
        y->SetPosition(double(size.height - point.y - 1) / double(size.height - 1));
}

void CPointerPositions::End()
{
    if (!following)
        return;
    following = false;
    x->EndCapture();
    y->EndCapture();
}

} // namespace Velmo::DataModel::GUIWidgets
