#pragma once

// Elements that move two or three params with one gesture: the hover pad (XY_PARAM_PAD), the
// click and scratch pads (XYZ_PARAM_CLICK_PAD, XYZ_PARAM_SCRATCH_PAD), the joystick
// (XYZ_IMAGE_PARAM_JOYSTICK) and the zoom selector (XY_ZOOM_SELECT_PAD). Each axis is a param
// control of its own, named by "x_", "y_", "z_" (and "x_zoom_", "y_zoom_", "x_offset_",
// "y_offset_") in front of "param_id" and of its mapping attributes. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::AppEngine::SkinUI
{

bool StartXYParamPad(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartXYZParamClickPad(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartXYZParamScratchPad(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartXYZImageParamJoystick(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartXYZoomSelectPad(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers the five with the handler's parser.
void RegisterPadStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
