#pragma once

// The layout skeleton of a skin: group cells (COLUMN, ROW, LAYER_STACK, CELL), tables and their
// rows (TABLE, TABLE_ROW) and the plain widget that carries a background and children (WIDGET).
// Loading thread only.

#include <cstdint>
#include <string>

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Core/Color.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::Graphics
{
class I2DGraphics;
}
namespace Velmo::Layout
{
class IGroupLayoutCell;
}

namespace Velmo::AppEngine::SkinUI
{

// A colour of the handler's text colours stack (red in the low byte) and back.
Core::CColor ColorFromRef(std::uint32_t value);

// Adds `cell` to the current group (or makes it a root cell of the skin when there is none)
// and pushes it with `inherited` as the current level. False when a placement attribute failed.
bool PushContainerCell(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell* cell,
                       const Containers::IConstNamedAttributes& attributes, const SElementStyle& inherited);

// Start handlers. layoutType: 0 row, 1 column, 2 layer stack.
bool StartGroupCell(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                    int layoutType);
bool StartColumn(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartRow(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartLayerStack(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartCell(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartTable(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartTableRow(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartWidget(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// Registers the start handlers above with the handler's parser.
void RegisterContainerStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
