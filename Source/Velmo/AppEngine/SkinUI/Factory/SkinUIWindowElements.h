#pragma once

// The elements that open a window of the skin (WINDOW, VUIML_WINDOW) or embed another skin in
// a widget (VUIML_WIDGET), with the sub-skin's source, inline text, load switch and loaded
// state as model objects under the element's id. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::AppEngine::SkinUI
{

bool StartWindow(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartVuimlWindow(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartVuimlWidget(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// Registers the three with the handler's parser.
void RegisterWindowElementStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
