#pragma once

#include <functional>

#include "Velmo/Core/Color.h"
#include "Velmo/Core/EventProvider.h"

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

// A colour as three writable params name + ".r", ".g", ".b" (0..1, a byte each), over an
// owner's getter and setter; each made only when its name is wanted. False when a descriptor
// read or a registration failed.
bool ExposeColor(CSkinUIElementsHandler& handler, const char* name, const Containers::IConstNamedAttributes& attributes,
                 std::function<Core::CColor()> getter, std::function<void(const Core::CColor&)> setter,
                 Core::IEventProvider* changed);

// id + ".pushed": a writable boolean param ("up;down") over the pushed state of a pushable
// widget. True without an id or when the name is not wanted; false when the model refused it.
bool ExposePushedState(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CPushableWidgetState& state,
                       const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
