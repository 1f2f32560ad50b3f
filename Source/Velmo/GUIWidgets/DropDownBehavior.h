#pragma once

// What every drop-down list over a param with discrete positions does, whatever shows the list
// (a pop-up menu, a native list): item i of n stands for position i / (n - 1) (one item is
// position 0), the param's position selects the nearest item, choosing an item sets its
// position inside one capture, and the keys and the wheel step by whole positions without the
// list. UI thread only; the control outlives the behaviour.

namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{

class CDropDownBehavior
{
public:
    explicit CDropDownBehavior(Controls::CParamControl& control);
    CDropDownBehavior(const CDropDownBehavior&) = delete;
    CDropDownBehavior& operator=(const CDropDownBehavior&) = delete;

    Controls::CParamControl& GetParamControl() const { return control; }
    // The param's visible positions: the number of items (its whole part).
    double GetPositionsCount() const;
    static double ItemPosition(int index, double count);
    // The item nearest to `position` among `count`.
    static int ItemIndex(double position, double count);
    // The item the param's position selects among `count`.
    int SelectedItem(double count) const;

    // Sets the position of item `index` of `count`, inside a capture the caller holds.
    void SetItem(int index, double count);
    // Sets the position of item `index` of `count` in one capture.
    void Choose(int index, double count);
    // Begins the capture and moves by whole positions; a param with fewer than two positions
    // does not move (the capture stays open for the caller to end).
    void StepPositions(int steps);
    // One wheel move of `delta` positions (none with fewer than two, never a division by zero).
    void StepByWheel(double delta);
    // Resets the param to its default in one capture.
    void Reset();

private:
    Controls::CParamControl& control;
};

} // namespace Velmo::DataModel::GUIWidgets
