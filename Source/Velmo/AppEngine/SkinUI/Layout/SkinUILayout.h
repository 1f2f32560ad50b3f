#pragma once

// The layout attributes every UI element reads for its cell, how a new cell joins the current
// group, and the cell properties a skin's model may read and drive: each is published under
// the element's id, a point and a suffix (id.width, id.display, id.h_align ...) when the skin
// refers to it. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::Layout
{
class IGroupLayoutCell;
class CGroupLayoutCell;
class ILayoutOptions;
} // namespace Velmo::Layout

namespace Velmo::AppEngine
{

namespace SkinUI
{

// Internal alignment, display, offsets, scaling, minimum and maximum size, and their objects.
// False when the scaling, a descriptor attribute or a registration failed.
bool ApplyLayoutCellAttributes(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell& cell,
                               const Containers::IConstNamedAttributes& attributes);
// The above plus reflow, flip and spacing flex, and the layout type, spacing and reflow objects.
bool ApplyGroupLayoutCellAttributes(CSkinUIElementsHandler& handler, Layout::CGroupLayoutCell& cell,
                                    const Containers::IConstNamedAttributes& attributes);
// Alignment, fixed position, size relative to the group and flex of a cell in its group; true
// and nothing read without options.
bool ApplyLayoutOptionsAttributes(CSkinUIElementsHandler& handler, Layout::ILayoutOptions* options,
                                  const Containers::IConstNamedAttributes& attributes);
// Adds the cell (may be null: a window element) to the current group and makes it the current
// group; a cell with no group around it becomes a root cell of the skin.
bool AddCellToCurrentGroup(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell* cell,
                           const Containers::IConstNamedAttributes& attributes);

} // namespace SkinUI
} // namespace Velmo::AppEngine
