#pragma once

// Elements that show text or pictures: static or string-bound texts (TEXT), string editors
// drawn by the skin (TEXT_FIELD), pictures (IMAGE), nine-part picture frames (IMAGE_GROUP_BOX)
// and the font files a skin adds (LOAD_FONT), with the text drawer settings and the picture
// lookup they share. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"

namespace Velmo::Graphics
{
class CTextDrawer;
class ISharedImageResource;
} // namespace Velmo::Graphics

namespace Velmo::AppEngine::SkinUI
{

// Font, colours, background, case, fitting, lines, alignment and angle of a text drawer, and
// the text colour and background colour objects under the element's id.
bool ApplyTextDrawerAttributes(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                               const Containers::IConstNamedAttributes& attributes, const SElementStyle& inherited);
// Sizes the drawer to its text, a given "width" or "height" replacing the measured one.
bool ApplyTextDrawerSize(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                         const Containers::IConstNamedAttributes& attributes, bool& widthGiven, bool& heightGiven);

bool StartText(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartTextField(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImage(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImageGroupBox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartLoadFont(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// Registers the start handlers above with the handler's parser.
void RegisterTextImageStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
