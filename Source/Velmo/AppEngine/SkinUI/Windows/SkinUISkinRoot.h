#pragma once

// What the SKIN element sets on the widget that hosts the skin besides its information and
// colours: the right-click action, a background picture, the skin's size, light mode, and the
// window's opacity and loaded state as model objects of a top-level skin. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::AppEngine
{
class ISkinWidget;
} // namespace Velmo::AppEngine

namespace Velmo::AppEngine::SkinUI
{

// "right_click_action" (absent: none; empty: right clicks do nothing; else the action of that
// id, bound when the model is linked), "background_image" with "repeat" and "stretch" (stretch
// wins), "width" and "height" (strict reals times the pixel scale factor; without them a
// background picture gives the size), "light_mode" (default true) and, for a top-level skin,
// the objects "window.opacity" and "window.loaded" when the skin refers to them. False when a
// registration failed.
bool ApplySkinRootAttributes(CSkinUIElementsHandler& handler, ISkinWidget* host,
                             const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
