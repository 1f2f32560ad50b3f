#pragma once

// The script-drawn canvas (CANVAS) and the 3-D view elements that scripts take part in
// (VIEW_3D and its objects). A refused element still pushes one level of each stack its end
// tag pops (a copy of the current entry), so the enclosing widgets, cells and 3-D containers
// survive it. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::AppEngine::SkinUI
{

bool StartCanvas(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartView3D(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartGLObject3D(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// COLOR_SURFACE_3D, GRID_3D and XY_CURVES_3D: refused outside a 3-D view.
bool Start3DObject(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// Registers them with the handler's parser.
void RegisterScriptViewStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
