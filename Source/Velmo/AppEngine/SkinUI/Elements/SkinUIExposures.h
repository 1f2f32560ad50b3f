#pragma once

#include <functional>
#include <string>

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"
#include "Velmo/Core/Color.h"
#include "Velmo/Core/EventProvider.h"

// Widget states published as model objects under the element's id.

namespace Velmo::Graphics
{
class IFont;
}
namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;
}

namespace Velmo::Core
{
class IConstCapture;
}
namespace Velmo::AppEngine
{
class ISkinModel;
class ISkinUI;
} // namespace Velmo::AppEngine

namespace Velmo::AppEngine::SkinUI
{

// A colour as three writable params name + ".r", ".g", ".b" (0..1, a byte each), over an
// owner's getter and setter; each made only when its name is wanted. False when a descriptor
// read or a registration failed.
bool ExposeColor(CSkinUIElementsHandler& handler, const char* name, const Containers::IConstNamedAttributes& attributes,
                 std::function<Core::CColor()> getter, std::function<void(const Core::CColor&)> setter,
                 Core::IEventProvider* changed);

// The font of an element as id + ".font_size" (in skin units: the pixel size divided by
// `scaleFactor`), ".font_style" (Normal;Italic), ".font_weight" (Normal;Bold) and ".font_face",
// each made only when its name is wanted; nothing without an id. `getter` gives the owner's
// current font, `setter` takes a changed copy. The font wrapper behind the objects is kept by
// the skin model and raises their change event on each write. False when a descriptor read or
// a registration failed.
bool ExposeFont(CSkinUIElementsHandler& handler, double scaleFactor, const char* id,
                const Containers::IConstNamedAttributes& attributes, std::function<const Graphics::IFont*()> getter,
                std::function<void(const Graphics::IFont&)> setter);

// The same over an owner with `const IFont& GetFont() const` and `SetFont(const IFont&)` (text
// drawers and the widgets that draw text).
template <class W>
bool ExposeFont(CSkinUIElementsHandler& handler, double scaleFactor, const char* id,
                const Containers::IConstNamedAttributes& attributes, W& owner)
{
    return ExposeFont(
        handler, scaleFactor, id, attributes, [&owner]() -> const Graphics::IFont* { return &owner.GetFont(); },
        [&owner](const Graphics::IFont& font) { owner.SetFont(font); });
}

// Where an element's object "<id><suffix>" goes: the build model, with `name` set. Null with
// `skip` set when the element has no id or the skin's exposure filter does not want the name;
// null with `skip` clear when there is no model to build into (a failure).
ISkinModel* ElementExposureModel(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                                 const char* suffix, std::string& name, bool& skip);

// id + ".pushed": a writable boolean param ("up;down") over the pushed state of a pushable
// widget. True without an id or when the name is not wanted; false when the model refused it.
bool ExposePushedState(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CPushableWidgetState& state,
                       const Containers::IConstNamedAttributes& attributes);

// Follows `source` as one of the skin's captures until the skin disconnects: its disconnect
// commands go before the widgets and model objects that own the sources.
void AddCaptureSourceUntilDisconnect(ISkinUI& ui, Core::IConstCapture& source);

} // namespace Velmo::AppEngine::SkinUI
