#pragma once

// The image and rendering attributes of UI elements: an element's image with its mask and
// mouse mask, the images of a multi-state drawer, and how light and native widgets are
// buffered, composited and redrawn. Loading thread (the GUI thread) only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

#include <memory>
#include <vector>

namespace Velmo::Graphics
{
class ISharedImageResource;
class CMultiImageDrawer;
} // namespace Velmo::Graphics
namespace Velmo::GUI
{
class IWidget;
class ILightWidget;
} // namespace Velmo::GUI
namespace Velmo::GUI::OpenGL
{
class I3DObject;
}

namespace Velmo::AppEngine::SkinUI
{

// State codes of a multi-image drawer's pictures, with the attribute suffix of each.
enum EImageState
{
    kImageStateDisabled = 0,  // "image_disabled"
    kImageStateNormal = 1,    // "image"
    kImageStateFocus = 2,     // "image_focus"
    kImageStateHover = 3,     // "image_hover"
    kImageStatePushed = 4,    // "image_pushed"
    kImageStateCount = 5
};

// The one image loader of the UI elements. Loads the image the element names by `parts`
// joined (for example {"image"} or {"image", "_hover"}): the attribute of all parts, else a
// shorter attribute with the remaining parts added to its file name when that file exists.
// The scale is the handler's pixel scale times "image_scaling", kept within 1/64 .. 16. The
// image mask comes from parts + "_mask" (not for PNG and SVG images unless "ignore_mask_file"
// is "false" or "0"); the mouse mask from parts + "_mouse" + "_mask", else from the image's
// own transparency; none with "opaque_mouse_mask". "ignore_mask_files", "ignore_mask_file"
// and "ignore_mouse_mask_file" skip the mask files. A mask file the skin names itself need
// not exist: a missing one leaves the picture unmasked (or the mouse mask null), and the
// resource manager reports it. Either result is null when there is nothing to load or the
// file cannot be loaded; the caller owns both.
void LoadImageAttribute(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                        const std::vector<const char*>& parts, std::unique_ptr<Graphics::ISharedImageResource>& image,
                        std::unique_ptr<Graphics::ISharedImageResource>& mouseMask);

// "buffered" (else "anti_flicker") and "blend_mode", then the interaction attributes with
// `mouseSensitiveByDefault`; their result.
bool ApplyLightWidgetRenderAttributes(CSkinUIElementsHandler& handler, GUI::ILightWidget& widget,
                                      const Containers::IConstNamedAttributes& attributes,
                                      bool mouseSensitiveByDefault);

// How a native widget draws: "offscreen_type" ("card", "none", else the default back buffer;
// "buffered" or "anti_flicker" given and not true turn it off) and "redraw_priority" (else the
// skin's refresh priority above 1 makes it high).
void ApplyNativeWidgetDrawingAttributes(CSkinUIElementsHandler& handler, GUI::IWidget& widget,
                                        const Containers::IConstNamedAttributes& attributes);

// The drawing attributes above, a drag image drawn from the widget when it is a drag source,
// then the interaction attributes; their result.
bool ApplyNativeWidgetRenderAttributes(CSkinUIElementsHandler& handler, GUI::IWidget& widget,
                                       const Containers::IConstNamedAttributes& attributes,
                                       bool mouseSensitiveByDefault);

// "opacity", "visible" and "x_position" / "y_position" / "z_position" of a 3-D object; with an
// "id", its opacity (0..1) and visibility ("false;true") as writable params id + ".opacity"
// and id + ".visible", each when its name is wanted. False when a descriptor read or a
// registration failed.
bool Apply3DObjectAttributes(CSkinUIElementsHandler& handler, GUI::OpenGL::I3DObject& object,
                             const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
