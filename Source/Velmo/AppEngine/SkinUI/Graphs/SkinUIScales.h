#pragma once

// Elements drawn behind or beside graphs and controls: GRID and CURVE_GRID (lines at the
// positions of param or curve axes), RULER, CURVE_XSCALE and CURVE_YSCALE (value labels) and
// COLOR_SCALE (the ramp of a colour map). Their axes come from param descriptors or curves,
// bound at link time; they take the mouse only when "mouse_sensitive" is "true".
// Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::AppEngine::SkinUI
{

bool StartGrid(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartCurveGrid(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartRuler(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartColorScale(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartCurveXScale(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartCurveYScale(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers the six with the handler's parser.
void RegisterScaleStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
