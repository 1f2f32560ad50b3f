#pragma once

// The FILE_SELECT_MENU element: a menu of the files under the element's folders, either its
// own popup menu or a sub-menu of the enclosing menu item, with the objects id + ".Refresh",
// ".selected_file_index", ".item_selected" and, standing alone, ".Popup". Items declared
// inside it are added to the directory menu's extra items. GUI thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::AppEngine::SkinUI
{

bool StartFileSelectMenu(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Start and end handlers of FILE_SELECT_MENU. The end handler queues the load-time listing
// after the element's own items, so that they are in the menu from the first listing on.
void RegisterFileSelectMenuHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
