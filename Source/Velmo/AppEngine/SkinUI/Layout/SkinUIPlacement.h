#pragma once

// Placing what a UI element's start handler created: a light widget in its parent (or in a
// native window of its own), a native widget, a top-level widget or a window, each with its
// layout cell, its hand-over to the skin UI, its open command and its entries on the handler's
// stacks. Loading thread only.

#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::Layout
{
class CGroupLayoutCell;
}

namespace Velmo::AppEngine::SkinUI
{

// How the layout cell of a widget element is made.
struct SCellOptions
{
    // The cell sizes itself from its content where the element gives no width or height.
    bool sizeFlags = true;
    // The cell's width and height start from the widget's current size (in skin pixels).
    bool widthFromWidget = true;
    bool heightFromWidget = true;
};

// The cell of a widget element (null when it failed): margins, spacing and type from the
// element, its layout attributes, its place in the current group (pushed as current).
Layout::CGroupLayoutCell* CreateWidgetLayoutCell(CSkinUIElementsHandler& handler, GUI::ILightWidget* lightWidget,
                                                 GUI::IWidget* widget, const Containers::IConstNamedAttributes& attributes,
                                                 const SCellOptions& options);

// A light widget joins the current light widget when light mode allows it, else it gets a
// native window of its own; register 1 hands it to the skin UI.
bool AddLightWidget(CSkinUIElementsHandler& handler, GUI::ILightWidget* widget,
                    const Containers::IConstNamedAttributes& attributes, const SCellOptions& options, int registerWidget);
// A native widget with its cell; nested elements join `layoutHolder` (the light widget an
// adapter hosts) when given.
bool AddNativeWidget(CSkinUIElementsHandler& handler, GUI::IWidget* widget, GUI::ILightWidget* layoutHolder,
                     const Containers::IConstNamedAttributes& attributes, const SCellOptions& options);

} // namespace Velmo::AppEngine::SkinUI
