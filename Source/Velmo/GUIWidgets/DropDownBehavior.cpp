/*
 * Converts between item indexes and param positions and applies choices and steps through the
 * param control. Choose and Reset open and close their own capture, StepPositions only opens one,
 * and SetItem and StepByWheel leave captures to the caller.
 */
#include "Velmo/GUIWidgets/DropDownBehavior.h"

#include "Velmo/DataModel/Controls/ParamControl.h"

namespace Velmo::DataModel::GUIWidgets
{

CDropDownBehavior::CDropDownBehavior(Controls::CParamControl& control) : control(control) {}

double CDropDownBehavior::GetPositionsCount() const
{
    return control.GetVisiblePositionsCount();
}

// A single position is position 0, never 0 / 0.
double CDropDownBehavior::ItemPosition(int index, double count)
{
    return count > 1.0 ? double(index) / (count - 1.0) : 0.0;
}

int CDropDownBehavior::ItemIndex(double position, double count)
{
    // Adding 0.5 rounds to the nearest item for positions from 0 up: 0.4 among 5 items gives 1.6 +
    // 0.5, so item 2.
    return count > 1.0 ? int(position * (count - 1.0) + 0.5) : 0;
}

int CDropDownBehavior::SelectedItem(double count) const
{
    return ItemIndex(control.GetPosition(), count);
}

void CDropDownBehavior::SetItem(int index, double count)
{
    control.SetPosition(ItemPosition(index, count));
}

void CDropDownBehavior::Choose(int index, double count)
{
    control.BeginCapture();
    SetItem(index, count);
    control.EndCapture();
}

void CDropDownBehavior::StepPositions(int steps)
{
    control.BeginCapture();
    // Counts all positions of the param, not the visible ones that the list and the wheel use.
    const int count = control.GetPositionsCount();
    if (count < 2)
        return;
    control.SetPosition(control.GetPosition() + double(steps) / double(count - 1));
}

void CDropDownBehavior::StepByWheel(double delta)
{
    const double count = GetPositionsCount();
    // A delta of 1 among 5 visible positions moves by 0.25.
    const double step = count > 1.0 ? delta / (count - 1.0) : 0.0;
    control.SetPosition(control.GetPosition() + step);
}

void CDropDownBehavior::Reset()
{
    control.BeginCapture();
    control.ResetToDefault();
    control.EndCapture();
}

} // namespace Velmo::DataModel::GUIWidgets
