#pragma once

// TOOLTIP: the text of a widget shown while the mouse hovers it, fixed or from a string; the
// tooltips of one widget share one control unless "shared" is false. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::GUI::Widgets
{
class CTooltipBase;
}

namespace Velmo::AppEngine::SkinUI
{

bool StartTooltip(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Show on click and the tooltip's font: the system's, in the current size mode, with the
// element's font attributes.
void ApplyTooltipAttributes(CSkinUIElementsHandler& handler, GUI::Widgets::CTooltipBase& tooltip,
                            const Containers::IConstNamedAttributes& attributes);

// Registers it with the handler's parser.
void RegisterTooltipStartHandler(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
