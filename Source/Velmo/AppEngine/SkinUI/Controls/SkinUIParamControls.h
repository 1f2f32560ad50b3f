#pragma once

// What the UI elements handler adds around param controls: the fine ratio, the skin UI's
// following of the control's capture, and the control's own value and capture state
// published under the element's id (prefix + "value", prefix + "capturing").

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::DataModel::Controls
{
class CParamControl;
class CCurveViewer;
class IParamViewerConfig;
} // namespace Velmo::DataModel::Controls
namespace Velmo::Core
{
class IConstCapture;
}
namespace Velmo::AppEngine
{
class ISkinUI;
}

namespace Velmo::AppEngine::SkinUI
{

// The position mapping of a control or viewer from its prefixed attributes: "positions_count"
// (set when given or when minimumPositions is not 0, at least minimumPositions, at most the
// positions a paint may draw),
// "response_curve", "reverse" (exposed as id.<prefix>reverse when wanted), "zoom",
// "offset", "enable_positions_zoom", "positions_zoom_base_factor", "max_positions_zoom",
// "scale" ("log") and "use_parameter_curve". The result of the reverse exposure. Controls
// and the configurations of viewers (meters, a menu's display) take them alike.
bool ApplyParamControlSettings(CSkinUIElementsHandler& handler, DataModel::Controls::IParamViewerConfig& control,
                               const Containers::IConstNamedAttributes& attributes, const char* prefix,
                               int minimumPositions);

// The settings above, then, under the element's id, the wanted objects id.<prefix>
// positions_count (integer), zoom (1 to the prefixed "max_zoom", default 10) and offset (0..1).
bool ApplyParamControlAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::IParamViewerConfig& control,
                                 const Containers::IConstNamedAttributes& attributes, const char* prefix,
                                 int minimumPositions);

// True without an id; otherwise the AND of the descriptor reads and registrations.
bool ExposeParamControlValue(CSkinUIElementsHandler& handler, DataModel::Controls::CParamControl& control,
                             const Containers::IConstNamedAttributes& attributes, const char* prefix);
// Position mapping, fine ratio, capture following and value exposure of a draggable control.
bool ApplyDraggableParamControlAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::CParamControl& control,
                                          const Containers::IConstNamedAttributes& attributes, const char* prefix);

// The attributes of a curve viewer's axes: they take the attributes above under prefix + "x_"
// and prefix + "y_"; vertical when "orientation" reads "vertical", and id.<prefix>orientation
// when wanted.
bool ApplyCurveViewerAxisAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::CCurveViewer& viewer,
                                    const Containers::IConstNamedAttributes& attributes, const char* prefix);
// The same step as the skin's curve views (graph, grid, scale) take it.
bool ApplyCurveViewAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::CCurveViewer& viewer,
                              const Containers::IConstNamedAttributes& attributes, const char* prefix);

} // namespace Velmo::AppEngine::SkinUI
