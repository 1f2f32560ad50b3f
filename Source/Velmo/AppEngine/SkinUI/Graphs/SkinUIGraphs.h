#pragma once

// Elements that draw model curves and surfaces: CURVE_GRAPH, XY_CURVES_GRAPH,
// CURVE_OVER_TIME_COLOR_MAP and SURFACE_COLORMAP_2DPLOT, each bound read-only to its object
// at link time, and the axis settings of a curve viewer that the curve scales share.
// Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::DataModel::Controls
{
class CCurveViewer;
}

namespace Velmo::AppEngine::SkinUI
{

// Samples per pixel of the graphs and colour maps, at most this many: the maps keep one cell
// per sample, so a hostile "sample_rate" must not size a paint beyond the picture limits.
constexpr float kMaxGraphSampleRate = 4.0f;
// "sample_rate" (default 1) within 0 .. kMaxGraphSampleRate; not a number gives the default.
float ReadSampleRate(const Containers::IConstNamedAttributes& attributes);

// The read-only objects id.x_extra_pixels and id.y_extra_pixels over a drawer's extra pixels.
template <class Drawer>
bool ExposeExtraPixels(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                       Drawer& drawer);

bool StartCurveGraph(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartXYCurvesGraph(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartCurveOverTimeColorMap(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartSurfaceColormap2DPlot(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers the four with the handler's parser.
void RegisterGraphStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
