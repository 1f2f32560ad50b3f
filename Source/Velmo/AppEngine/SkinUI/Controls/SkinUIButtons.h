#pragma once

// Elements that act on a click: param buttons (IMAGE_PARAM_BUTTON, INVISIBLE_PARAM_BUTTON),
// momentary switches (IMAGE_PARAM_TOGGLE_SWITCH, INVISIBLE_PARAM_TOGGLE_SWITCH), menu
// buttons listing a param's values (IMAGE_PARAM_MENU_BUTTON, INVISIBLE_PARAM_MENU_BUTTON)
// and action buttons (IMAGE_ACTION_BUTTON, INVISIBLE_ACTION_BUTTON); and the state picture
// sets that the image elements share. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

#include <functional>
#include <vector>

namespace Velmo::Graphics
{
class ISharedImageResource;
}

namespace Velmo::AppEngine::SkinUI
{

// Receives one found state picture (state 0 disabled, 1 normal, 2 focus, 3 hover, 4 pushed)
// with its mouse mask (may be null); it takes both.
using StateImageStore = std::function<void(int state, Graphics::ISharedImageResource* picture,
                                           Graphics::ISharedImageResource* mouseMask)>;

// The state pictures named by `parts` (normal), then parts + "_disabled", "_hover", "_focus"
// and "_pushed", of which the first `stateCount` are read (2: normal and disabled; 5: all).
// A state whose picture is not found is left out.
void LoadStateImageSet(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                       const std::vector<const char*>& parts, int stateCount, const StateImageStore& store);

// "images_count" (default 2) kept within what a picture can be cut into.
int FilmStripFrames(const Containers::IConstNamedAttributes& attributes);

bool StartImageParamButton(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartInvisibleParamButton(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImageParamToggleSwitch(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartInvisibleParamToggleSwitch(CSkinUIElementsHandler& handler,
                                     const Containers::IConstNamedAttributes& attributes);
bool StartImageParamMenuButton(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartInvisibleParamMenuButton(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImageActionButton(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartInvisibleActionButton(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers the eight with the handler's parser.
void RegisterButtonStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
