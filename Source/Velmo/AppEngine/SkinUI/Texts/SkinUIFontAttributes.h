#pragma once

// The font attributes of UI elements ("font_face", "font_size" / "font_height" absolute,
// relative or in percent, "font_size_mode", weight, style, decoration and quality) applied to
// a font record of the handler's font stack.

#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

namespace Velmo::Graphics
{
class IFontDescription;
}

namespace Velmo::AppEngine::SkinUI
{

// Applies the element's font attributes to `description`; `sizeMode` is the mode remembered
// with the font and receives the mode chosen. A relative or percent size never gives a height
// below 1.
void ApplyFontAttributes(CSkinUIElementsHandler& handler, Graphics::IFontDescription& description, int& sizeMode,
                         const Containers::IConstNamedAttributes& attributes);

// The same on a font record whose font the caller owns (a copy of the enclosing entry's).
void ApplyFontAttributes(CSkinUIElementsHandler& handler, CSkinUIElementsHandler::SFontEntry& record,
                         const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
