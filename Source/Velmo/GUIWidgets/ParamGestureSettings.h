#pragma once

// The settings of one param widget's gestures, kept once: the behaviour of a knob, a slider or
// a pad owns the record, and its mouse control and its keyboard control read and write it by
// reference, so that a setting changed through either (or through the widget) holds for both.
// The record also holds the widget's one fine-edit dialog. UI thread only.

#include "Velmo/GUIWidgets/ParamFineEdit.h"

namespace Velmo::DataModel::GUIWidgets
{

struct SParamGestureSettings
{
    // The axes of the pixel ranges: x and y of a drag, z of the wheel and "+"/"-".
    enum EAxis
    {
        kX = 0,
        kY = 1,
        kZ = 2
    };

    // `oneRange`: a knob or a slider, whose one control is every axis, keeps one range for all
    // three; a pad keeps one an axis. Each starts at `pixels`.
    SParamGestureSettings(bool oneRange, double pixels) : oneRange(oneRange), ranges{pixels, pixels, pixels} {}

    // Pixels for the whole range of the axis's param.
    double GetPixelRange(EAxis axis) const { return ranges[oneRange ? 0 : axis]; }
    void SetPixelRange(EAxis axis, double pixels) { ranges[oneRange ? 0 : axis] = pixels; }

    // A knob's or a slider's drag follows the horizontal pointer movement (else the vertical).
    bool horizontal = false;
    // The double click and "E" open the fine-edit dialog.
    bool fineEditEnabled = true;
    // The widget's one fine-edit dialog, which the double click and "E" open alike.
    CParamFineEdit fineEdit;
    // Off for a pad without a z param: the wheel, "+", "-", "E" and the double click then
    // leave z alone.
    bool hasZ = true;
    // The modifier index (of mouse events) of a reset click: Alt (0) or Ctrl (3).
    int resetModifier = 0;
    bool reverseWheel = false;
    // A wheel capture ends this long after the last notch; 0 ends it at once.
    int wheelEndCaptureDelayMs = 200;

private:
    bool oneRange;
    double ranges[3];
};

} // namespace Velmo::DataModel::GUIWidgets
