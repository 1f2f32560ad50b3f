#pragma once

// What every param widget (knob, slider, button, switch, drop-down list, param text control,
// pad, and the native check box, list and param edit box) tells those who look at a skin's
// widgets from outside, such as the plug-in's editor with its right-click menu and MIDI learn,
// whatever its drawing: its kind, the controls of the params it edits and the one that MIDI
// learn binds. UI thread only.

namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{

class IParamControlWidget
{
public:
    enum class EKind
    {
        kKnob,
        kSlider,
        kButton, // the param buttons and the check box
        kSwitch,
        kList,   // the drop-down lists, native or drawn
        kNumber, // the param text control and the param edit box
        kPad,    // the pads and the joystick
    };

    virtual EKind GetParamWidgetKind() const = 0;
    // How many params it edits, and the control of each in axis order (a pad's x, y and z).
    virtual int GetParamControlsCount() const { return 1; }
    virtual Controls::CParamControl& GetParamControlAt(int index) = 0;
    // The control that MIDI learn binds: a controller moves one param, so a widget of one param
    // is learned through it; a pad, whose gesture moves two or three at once, is not (null).
    virtual Controls::CParamControl* GetLearnControl()
    {
        return GetParamControlsCount() == 1 ? &GetParamControlAt(0) : nullptr;
    }

protected:
    ~IParamControlWidget() = default;
};

} // namespace Velmo::DataModel::GUIWidgets
