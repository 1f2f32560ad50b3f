#pragma once

// Widget states published as model objects under the element's id.

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;
}

namespace Velmo::AppEngine
{
class CSkinUIElementsHandler;
}

namespace Velmo::AppEngine::SkinUI
{

// id + ".pushed": a writable boolean param ("up;down") over the pushed state of a pushable
// widget. True without an id or when the name is not wanted; false when the model refused it.
bool ExposePushedState(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CPushableWidgetState& state,
                       const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
