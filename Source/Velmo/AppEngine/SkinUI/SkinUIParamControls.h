#pragma once

// What the UI elements handler adds around param controls: the fine ratio, the skin UI's
// following of the control's capture, and the control's own value and capture state
// published under the element's id (prefix + "value", prefix + "capturing").

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::DataModel::Controls
{
class CParamControl;
}
namespace Velmo::AppEngine
{
class CSkinUIElementsHandler;
}

namespace Velmo::AppEngine::SkinUI
{

// True without an id; otherwise the AND of the descriptor reads and registrations.
bool ExposeParamControlValue(CSkinUIElementsHandler& handler, DataModel::Controls::CParamControl& control,
                             const Containers::IConstNamedAttributes& attributes, const char* prefix);
// Fine ratio, capture following and value exposure of a draggable control.
bool ApplyDraggableParamControlAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::CParamControl& control,
                                          const Containers::IConstNamedAttributes& attributes, const char* prefix);

} // namespace Velmo::AppEngine::SkinUI
